#pragma once

#include "screens/framepacing.h"
#include "screens/qmlvalues.h"
#include "screens/tilelistmodel.h"
#include "viewmodel/totalspanel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class DialogStack;
class DisplayState;
class QJSEngine;
class QQmlEngine;
class QQuickWindow;
class Scheduler;
class WindowControl;

// Everything the main screen shows, recomputed from the display state after every rebuild the
// state asks for and after every viewport change. QML binds to it and lays it out; it computes
// nothing itself.
//
// A recompute runs at most once per turn of the event loop (one update of the state often asks
// for several rebuilds), before the frame that shows it is drawn. Each group of properties has
// its own change signal, emitted only when that group's value differs from the last one, so a
// new price re-evaluates the bindings on the totals and not those on the banner or the logo.
//
// Text values are maps {text, size (px, scaled where the rule scales), weight, color
// ("#AARRGGBB"), letterSpacing, lineHeight (0: the font's own), tabular, roleKey}.
class ScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(double viewportWidth READ viewportWidth NOTIFY viewportChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight NOTIFY viewportChanged)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerChanged)
    Q_PROPERTY(QVariantMap bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(bool showLogo READ showLogo NOTIFY logoChanged)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY logoChanged)
    Q_PROPERTY(QString fallbackLogoSource READ fallbackLogoSource NOTIFY logoChanged)
    Q_PROPERTY(QStringList images READ images WRITE setImages NOTIFY imagesChanged)
    Q_PROPERTY(QStringList imageSources READ imageSources NOTIFY imagesChanged)
    Q_PROPERTY(QVariantMap welcome READ welcome NOTIFY welcomeChanged)
    Q_PROPERTY(QVariantMap cartLayout READ cartLayout NOTIFY cartLayoutChanged)
    Q_PROPERTY(QVariantMap cartHeader READ cartHeader NOTIFY cartHeaderChanged)
    Q_PROPERTY(TileListModel *tiles READ tileModel CONSTANT)
    Q_PROPERTY(int tileCount READ tileCount NOTIFY tileCountChanged)
    Q_PROPERTY(QVariantMap totals READ totals NOTIFY totalsChanged)
    Q_PROPERTY(QVariantMap promo READ promo NOTIFY promoChanged)
    Q_PROPERTY(QVariantMap summaryPanel READ summaryPanel NOTIFY summaryPanelChanged)
    Q_PROPERTY(QVariantMap summaryBar READ summaryBar NOTIFY summaryBarChanged)
    Q_PROPERTY(QVariantMap payment READ payment NOTIFY paymentChanged)
    Q_PROPERTY(int rebuildCount READ rebuildCount NOTIFY rebuildCountChanged)
public:
    // `window` may be null: full screen is then never toggled.
    ScreenModel(DisplayState &state, DialogStack &dialogs, WindowControl *window, Scheduler &scheduler,
                QObject *parent = nullptr);
    ~ScreenModel() override;

    // The singleton QML sees: the model ScreenUi made for `engine`, or null on an engine without one.
    static ScreenModel *create(QQmlEngine *engine, QJSEngine *);

    QString mode() const { return m_mode; }
    double viewportWidth() const { return m_width; }
    double viewportHeight() const { return m_height; }
    bool bannerVisible() const { return m_bannerVisible; }
    QVariantMap bannerText() const { return m_bannerText; }
    bool showLogo() const { return m_showLogo; }
    QString logoSource() const { return m_logoSource; }
    QString fallbackLogoSource() const { return m_fallbackLogoSource; }
    // The promotional image addresses on show; empty until the image catalog fills it.
    QStringList images() const { return m_images; }
    void setImages(const QStringList &images);
    // The same pictures as the view loads them: from the media cache, covering the page.
    QStringList imageSources() const { return m_imageSources; }
    // {title, cardWidth, showImageCard, imageSource}
    QVariantMap welcome() const { return m_welcome; }
    // {landscape, showSummaryPanel, showSummaryBar, summaryPanelShare, cartViewShare}
    QVariantMap cartLayout() const { return m_cartLayout; }
    // {title, items}
    QVariantMap cartHeader() const { return m_cartHeader; }
    // The cart lines' tiles, a role per field (see TileListModel::Field). Applies a pending recompute first, so C++ that has just changed the
    // state reads the new rows without running the event loop.
    TileListModel *tiles();
    int tileCount() const { return m_tiles.rowCount(); }
    // {rows: [{label, value}], total: {label, value}}
    QVariantMap totals() const { return m_totals; }
    // {shown, title, lines: [{description, saving}]}
    QVariantMap promo() const { return m_promo; }
    // {caption, grandTotal, items, subtotal, tax, dot, footer, logoSize}
    QVariantMap summaryPanel() const { return m_summaryPanel; }
    // {caption, grandTotal, items}
    QVariantMap summaryBar() const { return m_summaryBar; }
    // The payment screen: see paymentMap().
    QVariantMap payment() const { return m_payment; }
    int rebuildCount() const { return m_rebuildCount; }

    // The size of the area the screen gets; called by the view on every resize.
    Q_INVOKABLE void setViewport(double width, double height);
    // Tap on the logo: the third quick tap hides the logo until restart.
    Q_INVOKABLE void handleLogoTap();
    // Long press on the logo: the device-information dialog with the stored server address.
    Q_INVOKABLE void openIpDialog();
    // Double tap on the welcome, carousel or cart screen; nothing while a payment shows.
    Q_INVOKABLE void toggleFullscreen();
    // The baked shadow of a card of the given size: {source, border, margin, offsetX, offsetY}.
    Q_INVOKABLE QVariantMap cardShadow(bool elevated, double radius, double width, double height) const;

    // Recomputes every property from the display state now.
    void recompute();
    // Recomputes now if a recompute is pending.
    void flush();
    // Paces the rebuilds by the frames of `window`, which shows this model: once a rebuild has
    // asked the window to draw, the next rebuild waits until that frame has been presented, so
    // however many updates arrive the screen is rebuilt at most once per frame, always from the
    // newest state. A window that draws nothing within kFrameWaitMs (covered, say) does not hold
    // a rebuild up longer; a hidden one paces nothing. Without a window: once per turn of the
    // event loop.
    // The window's own frames are held to its screen's refresh (RefreshPacer).
    void paceByFrames(QQuickWindow *window);
    // Frames are held to every second refresh while `behind` says events wait to be applied.
    void drawLessWhileBehind(std::function<bool()> behind);
    static constexpr int kFrameWaitMs = 100;

signals:
    void modeChanged();
    void viewportChanged();
    void bannerChanged();
    void logoChanged();
    void imagesChanged();
    void welcomeChanged();
    void cartLayoutChanged();
    void cartHeaderChanged();
    void tileCountChanged();
    void totalsChanged();
    void promoChanged();
    void summaryPanelChanged();
    void summaryBarChanged();
    void paymentChanged();
    void rebuildCountChanged();
    // After each recompute while the cart shows; the list scrolls to its end on it.
    void cartRebuilt();

private:
    // Asks for a recompute at the end of this turn of the event loop.
    void scheduleRecompute();
    // The frame a rebuild waited for was presented (or the wait for it ran out).
    void framePresented();
    // What QML reads: the rows as they are, without applying a pending recompute in the middle
    // of a binding's evaluation.
    TileListModel *tileModel() { return &m_tiles; }
    // The tile of cart line `row` as the cart and the viewport are now.
    TileListModel::Row tileAt(int row);

    DisplayState &m_state;
    DialogStack &m_dialogs;
    WindowControl *m_window;
    Scheduler &m_scheduler;

    double m_width = 1280;
    double m_height = 800;
    QString m_mode;
    bool m_bannerVisible = false;
    QVariantMap m_bannerText;
    bool m_showLogo = true;
    QString m_logoSource;
    QString m_fallbackLogoSource;
    QStringList m_images;
    QStringList m_imageSources;
    QVariantMap m_welcome;
    QVariantMap m_cartLayout;
    QVariantMap m_cartHeader;
    TileListModel m_tiles;
    qmlvalues::StyleMaps m_styles;
    QVariantMap m_totals;
    QVariantMap m_promo;
    QVariantMap m_summaryPanel;
    QVariantMap m_summaryBar;
    QVariantMap m_payment;
    int m_rebuildCount = 0;
    bool m_pending = false;
    bool m_posted = false;
    bool m_recomputing = false;
    QPointer<QQuickWindow> m_pacingWindow;
    bool m_frameOwed = false; // a rebuild waits for the frame of the one before
    QTimer m_frameWait;
    std::unique_ptr<RefreshPacer> m_refreshPacer;
    std::function<bool()> m_behind;
};
