/*
 * Converts view-model strings, colours and text styles into Qt values, and keeps the finished maps
 * for reuse. The conversions build on each other: a styled text extends a plain text map, which
 * extends a style map. The cache looks styles and chips up by linear search over equal values, and
 * a chip takes its style map from the style cache so that both share data.
 */
#include "screens/qmlvalues.h"

#include <algorithm>

namespace qmlvalues {

QString str(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString color(viewmodel::Argb argb)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString text(9, Qt::Uninitialized);
    QChar *out = text.data();
    out[0] = u'#';
    // Fills the digits from the right, taking the lowest four bits each time: 0xFFE8681A puts A at
    // index 8, then 1 at index 7, and ends as "#FFE8681A".
    for (int i = 8; i >= 1; --i, argb >>= 4)
        out[i] = kDigits[argb & 0xF];
    return text;
}

QVariantMap style(const viewmodel::TextStyle &style)
{
    return {{QStringLiteral("size"), style.size.value_or(viewmodel::kUnsizedBase)},
            {QStringLiteral("weight"), style.weight},
            {QStringLiteral("color"), color(style.color)},
            {QStringLiteral("letterSpacing"), style.letterSpacing.value_or(0)},
            {QStringLiteral("lineHeight"), style.height.value_or(0)},
            {QStringLiteral("tabular"), style.tabular}};
}

QVariantMap text(std::string_view content, const viewmodel::TextStyle &textStyle)
{
    QVariantMap map = style(textStyle);
    map.insert(QStringLiteral("text"), str(content));
    return map;
}

QVariantMap text(const viewmodel::StyledText &styled)
{
    QVariantMap map = text(styled.text, styled.style);
    map.insert(QStringLiteral("roleKey"), str(styled.roleKey));
    return map;
}

const QVariantMap &StyleMaps::get(const viewmodel::TextStyle &textStyle)
{
    const auto found = std::find_if(m_maps.begin(), m_maps.end(),
                                    [&textStyle](const auto &entry) { return entry.first == textStyle; });
    if (found != m_maps.end())
        return found->second;
    // A full cache is emptied as a whole, so the 129th distinct style becomes the first entry
    // again. The returned reference points into the vector and holds only until a later call adds
    // or clears entries; copy the map to keep it.
    if (m_maps.size() >= kCapacity)
        m_maps.clear();
    m_maps.emplace_back(textStyle, style(textStyle));
    return m_maps.back().second;
}

const QVariantMap &StyleMaps::chipLooks(const QString &kind, viewmodel::Argb fill,
                                        const viewmodel::TextStyle &textStyle)
{
    const auto found = std::find_if(m_chips.begin(), m_chips.end(), [&](const Chip &chip) {
        return chip.fill == fill && chip.style == textStyle && chip.kind == kind;
    });
    if (found != m_chips.end())
        return found->looks;
    if (m_chips.size() >= kCapacity)
        m_chips.clear();
    // The style map is copied into the looks here, so a later clearing of the style cache leaves
    // this chip intact.
    QVariantMap looks{{QStringLiteral("kind"), kind}, {QStringLiteral("fill"), color(fill)},
                      {QStringLiteral("style"), get(textStyle)}};
    m_chips.push_back(Chip{kind, fill, textStyle, std::move(looks)});
    return m_chips.back().looks;
}

} // namespace qmlvalues
