#pragma once
// The values the display shows and the handle through which one change edits them.

#include "base/fontoverrides.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "orders/totalscalculator.h"
#include "state/displayeffect.h"

#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

// Every plain field of the display state, with its initial value.
struct DisplayFields
{
    // cart and totals (the lines themselves are held apart: a change to them dirties the totals)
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

    // weighing (currentWeight itself is held apart: a change to it opens the weight dialog)
    double weightPrice = 0;

    // logo gestures (the last tap on the steady clock)
    qint64 lastLogoTapMs = 0;
    int logoTapCount = 0;
    bool showLogo = true;

    FontOverrides fontOverrides;
};

// Everything one change may edit: the plain fields, the cart and the weight.
struct DisplayValues
{
    DisplayFields fields;
    std::vector<TicketObject> cartLines;
    double currentWeight = 0;
    // The weight has been given once: the first weight counts as a change whatever it is.
    bool weightAssigned = false;
};

// The handle one change gets: it edits the values in place, marks the cached totals dirty when
// the cart or the amounts change, and collects the effects the change asks for, to run once it
// is stored.
class DisplayChange
{
public:
    // With `weightListener`, a new weight asks for the weight dialog rule (see setWeight).
    DisplayChange(DisplayValues &values, TotalsCalculator &totals, bool weightListener);

    DisplayFields &fields;

    const std::vector<TicketObject> &cartLines() const { return m_values.cartLines; }
    double currentWeight() const { return m_values.currentWeight; }

    // The cart: any change dirties the totals.
    void clearCart();
    void appendCart(std::vector<TicketObject> lines);
    // The first weight, and every weight that differs from the last, closes every dialog and,
    // unless it is 0, opens a weight dialog.
    void setWeight(double weight);
    // The order-level amounts changed.
    void markTotalsDirty() { m_totals.markDirty(); }

    void ask(DisplayEffect effect) { m_effects.push_back(std::move(effect)); }

    DisplayEffects takeEffects() { return std::move(m_effects); }
    // The lines the change took out of the cart, for the state to free once the change is
    // stored and signalled.
    std::vector<std::vector<TicketObject>> takeOldLines() { return std::move(m_oldLines); }

private:
    DisplayValues &m_values;
    TotalsCalculator &m_totals;
    bool m_weightListener;
    DisplayEffects m_effects;
    std::vector<std::vector<TicketObject>> m_oldLines;
};
