/*
 * Turns one ticket line into a LineTileView with its texts already formatted for display.
 * buildLineTile works out the discount rate and trimmed promo name once and shares them with
 * chipRow, so the chips and the struck-through amount follow the same values. Labels sized through
 * context.fontStyle carry the key they were looked up with.
 */
#include "viewmodel/linetile.h"

#include "viewmodel/moneytext.h"

#include "base/textform.h"
#include "orders/ticketobject.h"
#include "base/whitespace.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cmath>

namespace viewmodel {

namespace {

constexpr double kChipBase = 12;
// The combo name and combo price share this base, so both start from the same size.
constexpr double kComboBase = 15;

// Deliberately narrower than QChar::isLetterOrNumber: accented and non-Latin letters give false,
// which decides what _initials keeps.
bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// The first `count` characters of `text`, never splitting a surrogate pair.
QString leading(const QString &text, int count)
{
    // With count 2, "A" followed by an emoji and "B" moves end to 1 and then to 3, giving the
    // letter and the whole emoji. A high surrogate in last place advances by one, so end cannot
    // pass the size.
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

// Absent and blank-only texts both come back empty, so callers need just one test.
std::string trimmed(const std::optional<std::string> &text)
{
    return text ? std::string(trimWhiteSpace(*text)) : std::string();
}

TileChip chip(TileChip::Kind kind, std::string text, std::string_view key, const TextContext &context)
{
    TileChip made;
    made.kind = kind;
    switch (kind) {
    case TileChip::Kind::Accent:
        made.label = {std::move(text), std::string(key), context.fontStyle(key, kChipBase, tone::accentText, 500)};
        made.fill = tone::accentFill;
        break;
    case TileChip::Kind::Neutral:
        made.label = {std::move(text), std::string(key), context.fontStyle(key, kChipBase, tone::neutralText, 500)};
        made.fill = tone::neutralFill;
        break;
    // A price tag gets no fill of its own; tabular digits keep its figures equally wide.
    case TileChip::Kind::PriceTag:
        made.label = {std::move(text), std::string(key), context.fontStyle(key, kChipBase, tone::grey)};
        made.label.style.tabular = true;
        break;
    }
    return made;
}

StyledText moneyLabel(std::string text, std::string_view key, double base, int weight, const TextContext &context)
{
    StyledText made{std::move(text), std::string(key), context.fontStyle(key, base, tone::dark, weight)};
    made.style.tabular = true;
    // Spacing follows the resolved size, not the base, so it keeps its proportion when the size
    // changes: 18 gives -0.36.
    made.style.letterSpacing = -0.02 * made.style.size.value_or(base);
    return made;
}

// The push order is the display order: size, modifiers, tag, kitchen note, promo, discount. Each
// price tag directly follows the chip it belongs to.
std::vector<TileChip> chipRow(const TicketObject &line, double rate, const std::string &promo,
                              const TextContext &context)
{
    using Kind = TileChip::Kind;
    std::vector<TileChip> chips;
    if (line.sizeName && !line.sizeName->empty())
        chips.push_back(chip(Kind::Accent, *line.sizeName, "itemSize", context));
    for (const Modifier &modifier : line.modifiers) {
        std::string text = modifier.name.value_or(std::string());
        // A missing quantity counts as 1, so the dereference below is reached only when a value
        // exists. Three of "Cheese" read "Cheese ×3".
        if (modifier.quantity.value_or(1) >= 2)
            text += " \u00D7" + std::to_string(*modifier.quantity);
        chips.push_back(chip(Kind::Neutral, std::move(text), "modifierLine", context));
        // A zero net amount adds no tag; a negative one does.
        if (const double net = modifier.netAmount(); net != 0)
            chips.push_back(chip(Kind::PriceTag, moneyText(net), "modifierPrice", context));
    }
    // A tag that is not a JSON object, or whose tag_name is missing or null, adds no chip.
    if (const auto *tag = line.tag.if_object()) {
        if (const auto *name = tag->if_contains("tag_name"); name && !name->is_null())
            chips.push_back(chip(Kind::Accent, textform::textForm(*name), "tagName", context));
    }
    if (line.kitchenNote && !line.kitchenNote->empty()) {
        chips.push_back(chip(Kind::Neutral, *line.kitchenNote, "kitchenNote", context));
        if (line.notePrice != 0)
            chips.push_back(chip(Kind::PriceTag, moneyText(line.notePrice), "kitchenNotePrice", context));
    }
    if (!promo.empty())
        chips.push_back(chip(Kind::Accent, "Promo: " + promo, "promoName", context));
    // A reason is always named. Without one, the generic label appears only if no promo chip
    // already explains the reduction: rate 10 with promo "Lunch" gives "Promo: Lunch" and "-10%".
    if (rate > 0) {
        const std::string reason = trimmed(line.discountReason);
        if (!reason.empty())
            chips.push_back(chip(Kind::Accent, "Discount: " + reason, "discountReason", context));
        else if (promo.empty())
            chips.push_back(chip(Kind::Accent, "Item discount", "discountReason", context));
        chips.push_back(chip(Kind::PriceTag, "-" + _fmtPercent(rate) + "%", "itemDiscount", context));
    }
    return chips;
}

} // namespace

// Takes the first letters of the first two words that begin with an ASCII letter or digit: "Blue &
// Green Tea" gives "BG". With one such word its first two characters are used ("Fries" gives
// "FR"), with none those of the whole text, and a blank name gives "?".
std::string _initials(std::string_view name)
{
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    if (text.isEmpty())
        return "?";
    // Static so the pattern is compiled once; the Unicode option lets \s match spaces outside
    // ASCII too.
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList kept;
    for (const QString &piece : text.split(kSpaces, Qt::SkipEmptyParts)) {
        if (isAsciiAlnum(piece.front()))
            kept.append(piece);
    }
    QString result;
    // Taking single QChars is enough here, since kept words start with an ASCII character and
    // never with half of a surrogate pair.
    if (kept.size() >= 2)
        result = QString(kept[0].front()) + kept[1].front();
    else
        result = leading(kept.isEmpty() ? text : kept.front(), 2);
    return result.toUpper().toStdString();
}

std::string _fmtQty(double number)
{
    // Infinity equals its own truncation, so without the isfinite test it would be formatted as a
    // whole number.
    if (std::isfinite(number) && number == std::trunc(number))
        return textform::formatFixed(number, 0);
    return textform::realText(number);
}

std::string _fmtPercent(double number)
{
    if (std::isfinite(number) && number == std::trunc(number))
        return textform::formatFixed(number, 0);
    std::string text = textform::formatFixed(number, 2);
    // 12.5 becomes "12.50" and then "12.5"; 99.999 rounds to "100.00" and ends as "100". The point
    // stops the loop, which protects the zeros before it.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// Accepts only absolute http or https addresses with a host; a relative path such as "/img/a.png"
// has no scheme and gives an empty string. An accepted address is returned as trimmed, not as QUrl
// would rewrite it.
std::string photoAddress(std::string_view photo)
{
    const std::string_view address = trimWhiteSpace(photo);
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return std::string(address);
}

FeeInfoLabelView feeInfoLabel(std::string_view title, std::string_view description)
{
    FeeInfoLabelView label;
    label.title = std::string(title);
    label.description = std::string(description);
    // A description of blanks only shows no button and leaves the tooltip and dialog texts empty,
    // though label.description still holds it unchanged.
    label.showInfoButton = !trimWhiteSpace(description).empty();
    if (label.showInfoButton) {
        label.tooltip = "About " + label.title;
        label.dialogTitle = label.title;
        label.dialogText = label.description;
        label.closeLabel = "Close";
    }
    return label;
}

LineTileView buildLineTile(const TicketObject &line, bool showComboHeader, const TextContext &context)
{
    const bool landscape = context.landscape();
    const double rate = line.discountRate();
    const std::string promo = trimmed(line.promoName);
    // A line inside a combo batch shows no amount of its own unless it has a promo; the combined
    // price appears in the combo header.
    const bool amountShown = !line.comboBatchId || line.comboBatchId->empty() || !promo.empty();
    const std::string itemName = line.menu.name.value_or(std::string());

    LineTileView tile;
    tile.orientation = context.orientation();
    tile.voided = line.isVoided();

    if (line.menu.photo && !line.menu.photo->empty()) {
        tile.showPhoto = true;
        tile.photoUrl = photoAddress(*line.menu.photo);
    } else {
        tile.initials = {_initials(itemName), {}, ProText::style(tone::accentText, 16, 800)};
    }

    tile.quantity = {"\u00D7" + _fmtQty(line.count), "itemQty",
                     context.fontStyle("itemQty", landscape ? 13 : 12, tone::quantityText, 700)};

    tile.name = {itemName, "itemName", context.fontStyle("itemName", landscape ? 18 : 15, tone::dark, 700)};
    // One percent of the resolved size: 18 gives -0.18, and a style without a size gets no
    // spacing.
    tile.name.style.letterSpacing = -0.01 * tile.name.style.size.value_or(0);
    tile.feeLabel = feeInfoLabel(itemName, line.feeDescription());

    tile.chips = chipRow(line, rate, promo, context);

    // Voiding is tested first, so a voided line shows the close mark whatever its amount or combo.
    if (tile.voided) {
        tile.amountKind = LineTileView::AmountKind::CloseMark;
    } else if (amountShown) {
        tile.amountKind = LineTileView::AmountKind::Amount;
        tile.amount = moneyLabel(moneyText(line.discountedTotal()), "itemAmount", landscape ? 18 : 15, 800, context);
        const TextStyle detail = context.responsive(ProText::style(tone::grey, 12, 400, true));
        // A discount wins over the quantity breakdown: at rate 10, two pieces of 5 show the
        // undiscounted 10 struck through. Undiscounted, three pieces show "3 × " and the unit
        // price, while a count of 1 or less shows no detail.
        if (rate > 0) {
            tile.amountDetail = StyledText{moneyText(line.tempRate * line.count), {}, detail};
            tile.amountDetailStruck = true;
        } else if (line.count > 1) {
            tile.amountDetail = StyledText{_fmtQty(line.count) + " \u00D7 " + moneyText(line.tempRate), {}, detail};
        }
    }

    // The caller decides which line carries the header; it does not depend on the line being
    // voided or its amount being hidden.
    if (showComboHeader) {
        ComboHeaderView header;
        header.name = {line.comboName.value_or(std::string()), "comboName",
                       context.fontStyle("comboName", kComboBase, tone::dark, 700)};
        header.pill = {"Combo", {}, ProText::style(tone::accentText, 12, 500)};
        header.price = moneyLabel(moneyText(line.comboCombinedPrice), "comboPrice", kComboBase, 700, context);
        tile.comboHeader = std::move(header);
    }

    // The reason is a JSON value, so null is ruled out before conversion and an empty text
    // afterwards. A reason on a line that is not voided is ignored.
    if (tile.voided && !line.voidReason.is_null()) {
        std::string reason = textform::textForm(line.voidReason);
        if (!reason.empty())
            tile.voidReason = StyledText{std::move(reason), "voidReason", context.fontStyle("voidReason", 12, tone::grey)};
    }
    return tile;
}

} // namespace viewmodel
