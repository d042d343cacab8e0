#pragma once

#include "screens/tilelistmodel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class DialogStack;
class DisplayState;
class Scheduler;
class WindowController;

// Everything the main screen shows, recomputed from the display state on every rebuild and on
// every viewport change. QML binds to it and lays it out; it computes nothing itself.
//
// Text values are maps {text, size (px, scaled where the rule scales), weight, color
// ("#AARRGGBB"), letterSpacing, lineHeight (0: the font's own), tabular, roleKey}.
class ScreenModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(double viewportWidth READ viewportWidth NOTIFY changed)
    Q_PROPERTY(double viewportHeight READ viewportHeight NOTIFY changed)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(QVariantMap bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool showLogo READ showLogo NOTIFY changed)
    Q_PROPERTY(QString logoSource READ logoSource NOTIFY changed)
    Q_PROPERTY(QString fallbackLogoSource READ fallbackLogoSource NOTIFY changed)
    Q_PROPERTY(QStringList images READ images WRITE setImages NOTIFY changed)
    Q_PROPERTY(QVariantMap welcome READ welcome NOTIFY changed)
    Q_PROPERTY(QVariantMap cartLayout READ cartLayout NOTIFY changed)
    Q_PROPERTY(QVariantMap cartHeader READ cartHeader NOTIFY changed)
    Q_PROPERTY(TileListModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(int tileCount READ tileCount NOTIFY changed)
    Q_PROPERTY(QVariantMap totals READ totals NOTIFY changed)
    Q_PROPERTY(QVariantMap promo READ promo NOTIFY changed)
    Q_PROPERTY(QVariantMap summaryPanel READ summaryPanel NOTIFY changed)
    Q_PROPERTY(QVariantMap summaryBar READ summaryBar NOTIFY changed)
    Q_PROPERTY(QVariantMap payment READ payment NOTIFY changed)
    Q_PROPERTY(int rebuildCount READ rebuildCount NOTIFY changed)
public:
    // `window` may be null: full screen is then never toggled.
    ScreenModel(DisplayState &state, DialogStack &dialogs, WindowController *window, Scheduler &scheduler,
                QObject *parent = nullptr);
    ~ScreenModel() override;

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
    // {title, cardWidth, showImageCard, imageSource}
    QVariantMap welcome() const { return m_welcome; }
    // {landscape, showSummaryPanel, showSummaryBar, summaryPanelShare, cartViewShare}
    QVariantMap cartLayout() const { return m_cartLayout; }
    // {title, items}
    QVariantMap cartHeader() const { return m_cartHeader; }
    // Rows {key, tile}; a tile map holds every text of the tile in order (see tileMap()).
    TileListModel *tiles() { return &m_tiles; }
    int tileCount() const { return static_cast<int>(m_tiles.tiles().size()); }
    // {rows: [{label, value}], total: {label, value}}
    QVariantMap totals() const { return m_totals; }
    // {shown, title, lines: [{description, saving}]}
    QVariantMap promo() const { return m_promo; }
    // {caption, grandTotal, items, subtotal, tax, dot, footer, logoSize}
    QVariantMap summaryPanel() const { return m_summaryPanel; }
    // {caption, grandTotal, items}
    QVariantMap summaryBar() const { return m_summaryBar; }
    // {caption, status, hasStatus, message, total}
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

signals:
    // Every property changes together, once per recompute.
    void changed();
    // After each recompute while the cart shows; the list scrolls to its end on it.
    void cartRebuilt();

private:
    DisplayState &m_state;
    DialogStack &m_dialogs;
    WindowController *m_window;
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
    QVariantMap m_welcome;
    QVariantMap m_cartLayout;
    QVariantMap m_cartHeader;
    TileListModel m_tiles;
    QVariantMap m_totals;
    QVariantMap m_promo;
    QVariantMap m_summaryPanel;
    QVariantMap m_summaryBar;
    QVariantMap m_payment;
    int m_rebuildCount = 0;
};
