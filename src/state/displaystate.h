#pragma once

#include "state/displayaction.h"
#include "state/displaychange.h"
#include "state/displayservices.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class SettingsStore;

// The one display state: everything the screen shows and the services it owns. Its values
// change only through one change at a time (an action through dispatch(), or update()): the
// change is stored, rebuildRequested is emitted once, and only then do the effects the change
// asked for run, so every effect sees the updated state.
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

    const DisplayFields &fields() const { return m_values.fields; }
    const std::vector<TicketObject> &cartLines() const { return m_values.cartLines; }
    double currentWeight() const { return m_values.currentWeight; }
    bool attached() const { return m_attached; }
    const Services &services() const { return m_services; }

    // Applies one classified action through the reducer; noop changes nothing and signals
    // nothing. Returns false once the state is detached.
    bool dispatch(DisplayAction &&action);
    // One change: runs `change` at once, then signals one rebuild, then runs the effects the
    // change asked for. Does nothing and returns false once the state is detached.
    bool update(const std::function<void(DisplayChange &)> &change);
    // A rebuild with no field change.
    bool rebuild();
    // Where the lines a change takes out of the cart go once the change is stored and
    // signalled (a big cart's take a while to free); without one they are freed then, here.
    using OldLinesSink = std::function<void(std::vector<TicketObject> &&lines)>;
    void releaseOldLinesTo(OldLinesSink sink) { m_oldLines = std::move(sink); }

    // What the link reports and settles.
    void setConnectionStatus(const std::string &status);
    // The pairing code is settled and the stored store loaded: shows the code in the pairing
    // dialog, stores it as "KEY", and loads the store's images when there is one.
    void pairingSettled(const std::string &code, const std::string &storeId);

    // Totals of the cart and amounts, computed at most once per change however often read.
    const CartTotals &totals() const { return m_totals.current(m_values.cartLines, m_values.fields.amounts); }
    std::string getTotalSum() const { return totals().totalSum; }
    std::string getTax() const { return totals().tax; }
    double wholeTotal() const { return totals().wholeTotal; }
    double itemDiscountTotal() const { return totals().itemDiscountTotal; }
    std::string getTotalQuantity() const;
    bool totalsDirty() const { return m_totals.totalsDirty(); }
    int totalsRecomputations() const { return m_totals.recomputations(); }

    // Start-up: repository, font overrides, pairing, delayed rebuild, listeners, tray.
    void initState();
    // Clean-up, in order: lifecycle observer, image retry, HTTP client, socket. Afterwards
    // nothing rebuilds.
    void dispose();
    // Application lifecycle: suspended or hidden writes the font overrides.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Font overrides.
    double _font(std::string_view key, double base) const { return m_values.fields.fontOverrides.font(key, base); }
    void _loadFontConfigFromStorage();
    void _persistFontConfig();

    // How many rebuild notifications were given (for tests and benchmarks).
    int rebuildCount() const { return m_rebuildCount; }

signals:
    // Emitted once per change.
    void rebuildRequested();

private:
    // Signals the stored change, then runs its effects, then lets go of the lines it took out.
    void commit(DisplayChange &change, DisplayEffects effects);
    void run(const DisplayEffect &effect);

    Services m_services;
    DisplayValues m_values;
    bool m_attached = false;
    bool m_lifecycleObserved = false;
    bool m_weightListenerArmed = false;
    // A cache of a pure function of the cart and the amounts, so const readers may fill it.
    mutable TotalsCalculator m_totals;
    int m_rebuildCount = 0;
    OldLinesSink m_oldLines;
};
