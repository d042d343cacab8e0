#pragma once

#include "state/displayservices.h"
#include "base/fontoverrides.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "orders/totalscalculator.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SettingsStore;

// Every plain field of the display state, with its initial value.
struct DisplayFields
{
    // cart and totals (the lines themselves are held by the state: they are reactive)
    OrderAmounts amounts; // discount, surcharge, gratuity
    PromoSummary promoSummary;

    // payment and alert screen
    bool showPaymentScreen = false;
    std::string paymentType;
    std::optional<std::string> paymentStatusText;
    std::string paymentMessage;
    std::string qrData;
    std::string hostedPaymentUrl;
    std::string hostedPaymentGateway;
    std::string hostedPaymentCurrency;

    // identity and connection
    std::string pairingCode = "123";
    std::string currentStoreId;
    std::string connectionStatus = "connecting";

    // promotional images
    std::string shopLogoUrl;
    std::string appliedImageStoreId;

    // weighing (currentWeight itself is reactive and held by the state)
    double weightPrice = 0;

    // logo gestures
    qint64 lastLogoTapMs = 0;
    int logoTapCount = 0;
    bool showLogo = true;

    FontOverrides fontOverrides;
};

class DisplayState;

// The handle a change gets inside one change-and-rebuild request.
class DisplayChange
{
public:
    DisplayFields &fields;

    // The reactive cart: any change marks the totals dirty.
    void clearCart();
    void appendCart(std::vector<TicketObject> lines);
    // The reactive weight: notifies the weight listener on the first assignment and on change.
    void setWeight(double weight);
    void markTotalsDirty();

private:
    friend class DisplayState;
    DisplayChange(DisplayState &state, DisplayFields &fields);
    DisplayState &m_state;
};

// The one display state: everything the screen shows and the services it owns. Its fields
// change only inside update(), which gives exactly one rebuild notification per call.
class DisplayState : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        SettingsStore *storage = nullptr;
        DialogHost *dialogs = nullptr;
        ImageLoader *images = nullptr;
        LifecycleServices *lifecycle = nullptr;
        Scheduler *scheduler = nullptr;
    };

    explicit DisplayState(Services services, QObject *parent = nullptr);
    ~DisplayState() override;

    const DisplayFields &fields() const { return m_fields; }
    const std::vector<TicketObject> &cartLines() const { return m_cartLines; }
    double currentWeight() const { return m_currentWeight; }
    bool attached() const { return m_attached; }
    const Services &services() const { return m_services; }

    // One change-and-rebuild request: runs `change` at once, then notifies one rebuild.
    // Does nothing and returns false once the state is detached.
    bool update(const std::function<void(DisplayChange &)> &change);
    // A rebuild with no field change.
    bool rebuild();

    // Totals, brought up to date when dirty.
    std::string getTotalSum();
    std::string getTax();
    double wholeTotal();
    std::string getTotalQuantity() const;
    double itemDiscountTotal() const { return m_totals.itemDiscountTotal(); }
    bool totalsDirty() const { return m_totals.totalsDirty(); }
    const TotalsCalculator &totals() const { return m_totals; }

    // Start-up: repository, font overrides, pairing, delayed rebuild, listeners, tray.
    void initState();
    // Clean-up, in order: lifecycle observer, image retry, HTTP client, socket. Afterwards
    // nothing rebuilds.
    void dispose();
    // Application lifecycle: suspended or hidden writes the font overrides.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Font overrides.
    double _font(std::string_view key, double base) const { return m_fields.fontOverrides.font(key, base); }
    void _loadFontConfigFromStorage();
    void _persistFontConfig();

    // How many rebuild notifications were given (for tests and benchmarks).
    int rebuildCount() const { return m_rebuildCount; }

signals:
    // Emitted once per change-and-rebuild request.
    void rebuildRequested();

private:
    friend class DisplayChange;
    void weightListener(double weight);

    Services m_services;
    DisplayFields m_fields;
    std::vector<TicketObject> m_cartLines;
    double m_currentWeight = 0.0;
    bool m_weightAssigned = false;
    bool m_attached = false;
    bool m_lifecycleObserved = false;
    bool m_weightListenerArmed = false;
    bool m_cartListenerArmed = false;
    TotalsCalculator m_totals;
    int m_rebuildCount = 0;
};
