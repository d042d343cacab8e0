/*
 * Computes what the main screen shows and decides when to do so. A rebuild request from the state,
 * a new viewport or new images reach scheduleRecompute(), which posts one call to the event loop;
 * that call runs recompute() through flush(), unless the frame of the previous rebuild is still
 * owed. recompute() first stores every value, noting which groups differ, and only then emits
 * their signals. With a pacing window on screen it then asks for a frame, and framePresented()
 * lets the next rebuild go. Tiles take another path: the list model fetches them row by row
 * through tileAt().
 */
#include "screens/screenmodel.h"

#include "screens/dialogstack.h"
#include "screens/mediaimage.h"
#include "screens/paymentmaps.h"
#include "screens/qmlvalues.h"
#include "screens/roundedimage.h"
#include "screens/shadowimage.h"
#include "screens/windowcontrol.h"
#include "viewmodel/mainscreen.h"
#include "viewmodel/totalspanel.h"

#include "base/config.h"
#include "state/displaystate.h"
#include "state/paymentinputs.h"
#include "base/settingsstore.h"

#include <QQuickWindow>

using namespace qmlvalues;
using namespace viewmodel;

namespace {

QVariantMap row(const TotalsRow &r)
{
    return {{QStringLiteral("label"), text(r.label)}, {QStringLiteral("value"), text(r.value)}};
}

QString chipKind(TileChip::Kind kind)
{
    switch (kind) {
    case TileChip::Kind::Accent:
        return QStringLiteral("accent");
    case TileChip::Kind::Neutral:
        return QStringLiteral("neutral");
    case TileChip::Kind::PriceTag:
        break;
    }
    // PriceTag leaves the switch by break to end here, so the function returns a string for any
    // value, while the compiler can still warn about a kind that has no case.
    return QStringLiteral("price");
}

QString amountKind(LineTileView::AmountKind kind)
{
    switch (kind) {
    case LineTileView::AmountKind::Amount:
        return QStringLiteral("amount");
    case LineTileView::AmountKind::CloseMark:
        return QStringLiteral("close");
    case LineTileView::AmountKind::None:
        break;
    }
    return QStringLiteral("none");
}

using Field = TileListModel::Field;

// A text field of a tile: its text in `field`, its style in the field after it. A new price
// then changes a string role, and the bindings on the style stay as they are. An absent text
// is empty with an empty style.
void putText(TileListModel::Row &row, Field field, const StyledText *styled, StyleMaps &styles)
{
    row[field] = styled ? str(styled->text) : QString();
    // Relies on the order of TileListModel::Field: the style role must directly follow its text
    // role. A role inserted between the two would be overwritten with a style.
    row[field + 1] = styled ? styles.get(styled->style) : QVariantMap();
}

// Every text and flag one tile shows (see TileListModel::Field).
TileListModel::Row tileRow(const CartListEntry &entry, StyleMaps &styles)
{
    const LineTileView &tile = entry.tile;
    QVariantList chips;
    QStringList chipTexts;
    chips.reserve(static_cast<qsizetype>(tile.chips.size()));
    chipTexts.reserve(static_cast<qsizetype>(tile.chips.size()));
    for (const TileChip &chip : tile.chips) {
        // The looks and the texts of the chips go into two lists that share their indexes, so a
        // chip whose text alone changes leaves the list of looks equal to the one before.
        chips.append(styles.chipLooks(chipKind(chip.kind), chip.fill, chip.label.style));
        chipTexts.append(str(chip.label.text));
    }
    const QString photo = str(tile.photoUrl);
    TileListModel::Row row;
    row[Field::Key] = str(entry.key);
    row[Field::Landscape] = tile.orientation == Orientation::Landscape;
    row[Field::ShowPhoto] = tile.showPhoto;
    row[Field::PhotoSource] =
        photo.isEmpty() ? QString() : QStringLiteral("image://rounded/") + roundedImageId(photo, 10);
    putText(row, Field::Initials, &tile.initials, styles);
    putText(row, Field::Quantity, &tile.quantity, styles);
    putText(row, Field::Name, &tile.name, styles);
    row[Field::Voided] = tile.voided;
    row[Field::FeeLabel] = QVariantMap{{QStringLiteral("showInfoButton"), tile.feeLabel.showInfoButton},
                                       {QStringLiteral("tooltip"), str(tile.feeLabel.tooltip)},
                                       {QStringLiteral("title"), str(tile.feeLabel.dialogTitle)},
                                       {QStringLiteral("description"), str(tile.feeLabel.dialogText)}};
    row[Field::Chips] = chips;
    row[Field::ChipTexts] = chipTexts;
    row[Field::AmountKind] = amountKind(tile.amountKind);
    putText(row, Field::Amount, &tile.amount, styles);
    // The flag is a role of its own because putText() writes an absent text as an empty string,
    // which looks the same as a detail that is present but empty.
    row[Field::HasAmountDetail] = tile.amountDetail.has_value();
    putText(row, Field::AmountDetail, tile.amountDetail ? &*tile.amountDetail : nullptr, styles);
    row[Field::AmountDetailStruck] = tile.amountDetailStruck;
    row[Field::HasComboHeader] = tile.comboHeader.has_value();
    row[Field::ComboHeader] = tile.comboHeader
                                  ? QVariantMap{{QStringLiteral("name"), text(tile.comboHeader->name)},
                                                {QStringLiteral("pill"), text(tile.comboHeader->pill)},
                                                {QStringLiteral("price"), text(tile.comboHeader->price)}}
                                  : QVariantMap();
    row[Field::HasVoidReason] = tile.voidReason.has_value();
    putText(row, Field::VoidReason, tile.voidReason ? &*tile.voidReason : nullptr, styles);
    return row;
}

// Stores `value` in `slot`; true when it differs from what was there.
template <typename T>
bool assign(T &slot, T value)
{
    // For maps and lists this compares the contents, so a map built afresh with equal entries
    // counts as unchanged and its signal stays silent.
    if (slot == value)
        return false;
    slot = std::move(value);
    return true;
}

// Reads the figures once per rebuild, so that the header, the totals, the summary panel and the
// summary bar are all built from the same numbers.
CartFigures readFigures(const DisplayState &state)
{
    CartFigures figures;
    figures.totalSum = state.getTotalSum();
    figures.tax = state.getTax();
    figures.wholeTotal = state.wholeTotal();
    figures.itemDiscountTotal = state.itemDiscountTotal();
    figures.totalQuantity = state.getTotalQuantity();
    figures.amounts = state.fields().amounts;
    return figures;
}

} // namespace

ScreenModel::ScreenModel(DisplayState &state, DialogStack &dialogs, WindowControl *window, Scheduler &scheduler,
                         QObject *parent)
    : QObject(parent), m_state(state), m_dialogs(dialogs), m_window(window), m_scheduler(scheduler)
{
    connect(&m_state, &DisplayState::rebuildRequested, this, &ScreenModel::scheduleRecompute);
    m_frameWait.setSingleShot(true);
    m_frameWait.setInterval(kFrameWaitMs);
    // Running out of time is handled as if the frame had been presented: a held rebuild goes
    // ahead, and a frame that comes later finds nothing owed.
    connect(&m_frameWait, &QTimer::timeout, this, &ScreenModel::framePresented);
    // Run directly, not posted, so the getters hold real values as soon as the constructor
    // returns. No pacing window is set yet, so this rebuild owes no frame.
    recompute();
}

void ScreenModel::paceByFrames(QQuickWindow *window)
{
    // Otherwise frames of the former window would go on releasing rebuilds that wait for the new
    // one. If a frame is still owed at the change, the running timer ends that wait at the latest.
    if (m_pacingWindow)
        disconnect(m_pacingWindow, nullptr, this, nullptr);
    m_pacingWindow = window;
    m_refreshPacer = window ? std::make_unique<RefreshPacer>(window) : nullptr;
    if (m_refreshPacer)
        m_refreshPacer->setBehind(m_behind);
    // The dialogs change with the rebuilds, so at most once per frame too.
    if (window)
        m_dialogs.announceThrough([this] { scheduleRecompute(); });
    else
        m_dialogs.announceThrough({});
    if (window) // queued: a threaded render loop presents on its own thread
        connect(window, &QQuickWindow::frameSwapped, this, &ScreenModel::framePresented, Qt::QueuedConnection);
}

void ScreenModel::drawLessWhileBehind(std::function<bool()> behind)
{
    // Kept here as well as in the pacer, because paceByFrames() makes a new pacer for each window
    // and hands it this function; the two methods can therefore be called in either order.
    m_behind = std::move(behind);
    if (m_refreshPacer)
        m_refreshPacer->setBehind(m_behind);
}

void ScreenModel::framePresented()
{
    // Frames are also presented for animations and other changes; only the first one after a
    // rebuild ends the wait.
    if (!m_frameOwed)
        return;
    m_frameOwed = false;
    m_frameWait.stop();
    // The call posted while the frame was owed has already run and done nothing except clear
    // m_posted, leaving m_pending set. The held rebuild therefore has to be posted again here.
    if (m_pending)
        scheduleRecompute();
}

ScreenModel::~ScreenModel()
{
    m_dialogs.announceThrough({}); // the stack outlives the model
}

TileListModel *ScreenModel::tiles()
{
    // flush() does not look at m_frameOwed, so this applies a pending rebuild even while a frame
    // is awaited. Called from a handler during a rebuild, it returns the rows as they are.
    flush();
    return &m_tiles;
}

void ScreenModel::setViewport(double width, double height)
{
    // Written as !(width > 0) so that NaN is refused along with zero and negative sizes; width <=
    // 0 would let it through.
    if (!(width > 0) || !(height > 0) || (width == m_width && height == m_height))
        return;
    m_width = width;
    m_height = height;
    emit viewportChanged();
    scheduleRecompute();
}

void ScreenModel::setImages(const QStringList &images)
{
    if (images == m_images)
        return;
    m_images = images;
    // Rebuilt in the order of m_images, so an index means the same picture in both lists.
    m_imageSources.clear();
    for (const QString &url : images)
        m_imageSources.append(mediaImageSource(url, false, 0));
    emit imagesChanged();
    // The choice of the mode depends on whether there are images, and the welcome page shows the
    // first of them.
    scheduleRecompute();
}

void ScreenModel::scheduleRecompute()
{
    // m_pending says that a rebuild is due, m_posted that a call is in the event queue. Three
    // requests in one turn post one call; if flush() has done the work before it arrives, the call
    // finds m_pending false and does nothing.
    m_pending = true;
    if (m_posted)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the flush, so that a request made by a signal handler during the rebuild
        // posts a call of its own.
        m_posted = false;
        // Still waiting for the last rebuild's frame: this one follows it, from the state then.
        if (!m_frameOwed)
            flush();
    }, Qt::QueuedConnection);
}

void ScreenModel::flush()
{
    // A rebuild asked for while the last one's signals are handled waits for the posted one.
    if (m_pending && !m_recomputing)
        recompute();
}

void ScreenModel::recompute()
{
    // Cleared at the start, not the end: a request that arrives while the signals below are
    // handled sets it again and must survive this rebuild.
    m_pending = false;
    m_recomputing = true;
    const DisplayFields &fields = m_state.fields();
    const TextContext context(m_width, m_height, fields.fontOverrides);
    const ScreenMode mode = chooseScreenMode(fields.showPaymentScreen, !m_state.cartLines().empty(),
                                             context.orientation(), !m_images.isEmpty());
    const bool modeDiffers = assign(m_mode, str(screenModeName(mode)));

    const ConnectionBannerView banner = connectionBanner(fields.connectionStatus);
    // The results are joined with |= because || would skip the second assign() once the first
    // value differed, and the old text would stay in place.
    bool bannerDiffers = assign(m_bannerVisible, banner.visible);
    bannerDiffers |= assign(m_bannerText, text(banner.text));

    bool logoDiffers = assign(m_showLogo, fields.showLogo);
    // Must be stored before m_logoSource, which is compared with it: a logo equal to the fallback
    // is loaded directly, any other through mediaImageSource().
    logoDiffers |= assign(m_fallbackLogoSource, str(assetUrl(Config::logo())));
    // A shop logo comes from the media cache, scaled to fit; the flavour logo from the resources.
    const QString logo = str(viewmodel::logoSource(fields.shopLogoUrl, Config::logo()));
    logoDiffers |= assign(m_logoSource, logo == m_fallbackLogoSource ? logo : mediaImageSource(logo, true, 0));

    const double cardWidth = welcomeCardWidth(m_width);
    // value(0) gives an empty string when there are no images, which hides the image card below.
    const QString firstImage = m_images.value(0);
    const bool welcomeDiffers = assign(
        m_welcome,
        QVariantMap{{QStringLiteral("title"), text(welcomeTitle(context))},
                    {QStringLiteral("cardWidth"), cardWidth},
                    {QStringLiteral("showImageCard"), !firstImage.isEmpty()},
                    {QStringLiteral("imageSource"), firstImage.isEmpty() ? QString() : mediaImageSource(firstImage, false, 16)},
                    {QStringLiteral("logoSize"), kWelcomeLogoSize}});

    // These stay false for the groups that the current mode does not compute. Their members keep
    // the values of the last rebuild that did, so a cart page behind the payment page goes on
    // showing its last totals and no signal touches it.
    bool cartLayoutDiffers = false;
    bool cartHeaderDiffers = false;
    bool totalsDiffers = false;
    bool promoDiffers = false;
    bool summaryPanelDiffers = false;
    bool summaryBarDiffers = false;
    bool paymentDiffers = false;
    if (mode == ScreenMode::Cart) {
        const CartFigures figures = readFigures(m_state);
        const CartLayout layout = viewmodel::cartLayout(m_width, m_height);
        cartLayoutDiffers = assign(m_cartLayout,
                                   QVariantMap{{QStringLiteral("landscape"), layout.landscape},
                                               {QStringLiteral("showSummaryPanel"), layout.showSummaryPanel},
                                               {QStringLiteral("showSummaryBar"), layout.showSummaryBar},
                                               {QStringLiteral("summaryPanelShare"), layout.summaryPanelShare},
                                               {QStringLiteral("cartViewShare"), layout.cartViewShare}});

        const CartHeaderView header = buildCartHeader(figures, context);
        cartHeaderDiffers = assign(m_cartHeader, QVariantMap{{QStringLiteral("title"), text(header.title)},
                                                             {QStringLiteral("items"), text(header.items)}});

        const TotalsBlock block = buildTotalsSummary(figures, context);
        QVariantList rows;
        for (const TotalsRow &r : block.rows)
            rows.append(row(r));
        totalsDiffers = assign(m_totals, QVariantMap{{QStringLiteral("rows"), rows},
                                                     {QStringLiteral("total"), row(block.total)}});

        const PromoBlock promoBlock = buildPromoSummary(fields.promoSummary, context);
        QVariantList lines;
        for (const PromoLine &line : promoBlock.lines)
            lines.append(QVariantMap{{QStringLiteral("description"), text(line.description)},
                                     {QStringLiteral("saving"), text(line.saving)}});
        promoDiffers = assign(m_promo, QVariantMap{{QStringLiteral("shown"), promoBlock.shown},
                                                   {QStringLiteral("title"), text(promoBlock.title)},
                                                   {QStringLiteral("lines"), lines}});

        // The panel and the bar are both built whatever the layout shows, so either is current
        // when a resize switches between them.
        const CheckoutSummaryView panel = buildCheckoutSummaryPanel(figures);
        summaryPanelDiffers = assign(m_summaryPanel,
                                     QVariantMap{{QStringLiteral("caption"), text(panel.caption)},
                                                 {QStringLiteral("grandTotal"), text(panel.grandTotal)},
                                                 {QStringLiteral("items"), text(panel.items)},
                                                 {QStringLiteral("subtotal"), text(panel.subtotal)},
                                                 {QStringLiteral("tax"), text(panel.tax)},
                                                 {QStringLiteral("dot"), text(panel.dot)},
                                                 {QStringLiteral("footer"), text(panel.footer)},
                                                 {QStringLiteral("logoSize"), kSummaryLogoSize}});

        const PortraitSummaryBarView bar = buildPortraitSummaryBar(figures);
        summaryBarDiffers = assign(m_summaryBar, QVariantMap{{QStringLiteral("caption"), text(bar.caption)},
                                                             {QStringLiteral("grandTotal"), text(bar.grandTotal)},
                                                             {QStringLiteral("items"), text(bar.items)}});
    } else if (mode == ScreenMode::Payment) {
        paymentDiffers = assign(m_payment, paymentMap(buildPaymentScreen(paymentInputs(m_state), m_width)));
    }
    // Tiles are made as the list reads them, from the cart and the viewport of that moment;
    // the ones it has read are made again here and report what changed. The rows follow the
    // cart in every mode: behind the payment page they stay (the cart page is kept there), so
    // the cart that comes back after the payment updates its tiles instead of making every one
    // again; the other pages show only while the cart is empty.
    const int oldTileCount = tileCount();
    m_tiles.setRows(int(m_state.cartLines().size()), [this](int row) { return tileAt(row); });
    ++m_rebuildCount;

    // Every value is in place before any signal: a handler may read any of them. The mode goes
    // last, so a page it brings up is built once, from values that are already current.
    if (bannerDiffers)
        emit bannerChanged();
    if (logoDiffers)
        emit logoChanged();
    if (welcomeDiffers)
        emit welcomeChanged();
    if (cartLayoutDiffers)
        emit cartLayoutChanged();
    if (cartHeaderDiffers)
        emit cartHeaderChanged();
    if (tileCount() != oldTileCount)
        emit tileCountChanged();
    if (totalsDiffers)
        emit totalsChanged();
    if (promoDiffers)
        emit promoChanged();
    if (summaryPanelDiffers)
        emit summaryPanelChanged();
    if (summaryBarDiffers)
        emit summaryBarChanged();
    if (paymentDiffers)
        emit paymentChanged();
    // Flushed while m_recomputing is still set, so a rebuild that the dialogs ask for through
    // scheduleRecompute() is posted and does not start inside this one.
    m_dialogs.flush();
    emit rebuildCountChanged();
    if (modeDiffers)
        emit modeChanged();
    // Reset before cartRebuilt(), so a handler of that signal that calls tiles() gets a pending
    // rebuild applied.
    m_recomputing = false;
    // After a rebuild at 0 ms, updates at 3, 7 and 12 ms only set m_pending; a frame presented at
    // 16 ms then posts one rebuild, which reads the state as of 12 ms. Without a frame the timer
    // does so at 100 ms. update() is needed because a rebuild that changed nothing visible might
    // otherwise cause no frame. A destroyed or unexposed window skips all this, and the next
    // rebuild runs in its own turn of the event loop.
    if (m_pacingWindow && m_pacingWindow->isExposed()) {
        m_frameOwed = true;
        m_frameWait.start();
        m_pacingWindow->update();
    }
    if (mode == ScreenMode::Cart)
        emit cartRebuilt();
}

TileListModel::Row ScreenModel::tileAt(int row)
{
    const std::vector<TicketObject> &lines = m_state.cartLines();
    // The list may read a row while a change of the cart waits for its rebuild.
    if (row < 0 || std::size_t(row) >= lines.size())
        return {};
    // Made anew for each row, because the list may ask long after the rebuild, when the viewport
    // or the font overrides have changed.
    const TextContext context(m_width, m_height, m_state.fields().fontOverrides);
    return tileRow(buildCartListEntry(lines, std::size_t(row), context), m_styles);
}

void ScreenModel::handleLogoTap()
{
    const DisplayFields &fields = m_state.fields();
    // A hidden logo takes no taps, so the count stays as it was when the logo went.
    if (!fields.showLogo)
        return;
    const LogoTaps next = _handleLogoTap({fields.lastLogoTapMs, fields.logoTapCount, fields.showLogo},
                                         m_scheduler.steadyMs());
    // The result is written to the state, not to m_showLogo; the logo leaves the screen with the
    // rebuild that the state asks for.
    m_state.update([&next](DisplayChange &change) {
        change.fields.lastLogoTapMs = next.lastLogoTapMs;
        change.fields.logoTapCount = next.logoTapCount;
        change.fields.showLogo = next.showLogo;
    });
}

void ScreenModel::openIpDialog()
{
    if (!m_state.fields().showLogo)
        return;
    // Stays empty when there is no settings store, and the dialog opens all the same, with the
    // pairing code and no address.
    std::optional<std::string> address;
    if (const SettingsStore *storage = m_state.services().storage)
        address = storage->readText("ADDRESS");
    m_dialogs.openDeviceInfoDialog(m_state.fields().pairingCode, address);
}

void ScreenModel::toggleFullscreen()
{
    // m_mode is the mode of the last rebuild, so this goes by the page on show and not by a
    // payment that still waits for its rebuild.
    if (m_mode == QLatin1String("payment") || !m_window)
        return;
    m_window->toggleFullScreen();
}

QVariantMap ScreenModel::cardShadow(bool elevated, double radius, double width, double height) const
{
    // The image id and the measures come from one patch and belong together: the view has to place
    // the picture with the border, margin and offsets returned beside its source.
    const ShadowPatch patch = shadowPatch(elevated, radius, width, height);
    return {{QStringLiteral("source"), QStringLiteral("image://shadow/") + patch.id},
            {QStringLiteral("border"), patch.border},
            {QStringLiteral("margin"), patch.margin},
            {QStringLiteral("offsetX"), patch.offsetX},
            {QStringLiteral("offsetY"), patch.offsetY}};
}
