/*
 * Turns one action into edits on the DisplayChange it is given, with one apply overload per action
 * type that reduce selects through std::visit. The overloads perform no I/O themselves: work
 * outside the fields is queued with change.ask, and reduce hands that queue back once the fields
 * are edited. The helpers that leave the payment screen stand outside the anonymous namespace
 * because the header declares them.
 */
#include "state/displayreducer.h"

#include "state/cartsync.h"


// qrData, message and status keep their values; HostedPaymentQrShow clears qrData itself before it
// shows its page.
void closeQrPayment(DisplayFields &f)
{
    f.showPaymentScreen = false;
    f.paymentType.clear();
    f.hostedPaymentUrl.clear();
    f.hostedPaymentGateway.clear();
    f.hostedPaymentCurrency.clear();
}

void leavePaymentForOrders(DisplayFields &f)
{
    f.paymentStatusText.reset();
    f.paymentMessage.clear();
    f.paymentType.clear();
    f.showPaymentScreen = false;
}

void leavePaymentForEmptyCart(DisplayFields &f)
{
    f.paymentStatusText.reset();
    f.showPaymentScreen = false;
    f.paymentType.clear();
}

void hidePaymentForClear(DisplayFields &f)
{
    f.showPaymentScreen = false;
}

namespace {

void apply(DisplayChange &change, action::Font &&a)
{
    // PersistFontConfig carries no sizes: when it runs, the whole fontOverrides table is written,
    // so the new sizes must be merged in first.
    change.fields.fontOverrides.merge(a.sizes);
    change.ask(effect::PersistFontConfig{});
}

void apply(DisplayChange &change, action::PaymentStatus &&a)
{
    DisplayFields &f = change.fields;
    f.paymentMessage = std::move(a.message);
    f.paymentStatusText = std::move(a.status);
    f.showPaymentScreen = true;
    f.paymentType = std::move(a.type);
}

void apply(DisplayChange &change, action::Alert &&a)
{
    DisplayFields &f = change.fields;
    f.paymentMessage = std::move(a.message);
    f.showPaymentScreen = true;
    f.paymentType = std::move(a.type);
    // An alert brings no status of its own, so one left by an earlier PaymentStatus would
    // otherwise stay beside the new message.
    f.paymentStatusText.reset();
}

void apply(DisplayChange &change, action::ImageAdded &&)
{
    change.fields.paymentMessage.clear();
    change.ask(effect::ReloadImages{true});
}

void apply(DisplayChange &change, action::Weight &&a)
{
    // The price first: the weight dialog shows it.
    change.fields.weightPrice = a.price;
    change.setWeight(a.weight);
}

void apply(DisplayChange &change, action::HostedPaymentQrShow &&a)
{
    DisplayFields &f = change.fields;
    f.showPaymentScreen = true;
    f.paymentType = "hostedPayment";
    // Plain and hosted QR data exclude each other: showing one clears what the other left.
    f.qrData.clear();
    f.hostedPaymentUrl = std::move(a.url);
    f.hostedPaymentGateway = std::move(a.gateway);
    f.hostedPaymentCurrency = std::move(a.currency);
}

void apply(DisplayChange &change, action::HostedPaymentQrClose &&)
{
    closeQrPayment(change.fields);
}

void apply(DisplayChange &change, action::QrShow &&a)
{
    DisplayFields &f = change.fields;
    f.showPaymentScreen = true;
    f.paymentType = "crypto";
    f.qrData = std::move(a.qr);
    f.hostedPaymentUrl.clear();
    f.hostedPaymentGateway.clear();
    f.hostedPaymentCurrency.clear();
}

void apply(DisplayChange &change, action::QrClose &&)
{
    closeQrPayment(change.fields);
}

void apply(DisplayChange &change, action::Clear &&)
{
    change.clearCart();
    change.fields.amounts = OrderAmounts{};
    hidePaymentForClear(change.fields);
    // The amounts are plain fields, so resetting them does not by itself tell the cached totals
    // that they are stale.
    change.markTotalsDirty();
}

void apply(DisplayChange &change, action::OrdersUpdate &&a)
{
    fireSync(change, std::move(a.lines));
    DisplayFields &f = change.fields;
    leavePaymentForOrders(f);
    // An amount absent from the update keeps its previous value; a present one replaces it.
    if (a.discount)
        f.amounts.discount = std::move(*a.discount);
    if (a.surcharge)
        f.amounts.surcharge = std::move(*a.surcharge);
    if (a.gratuity)
        f.amounts.gratuity = std::move(*a.gratuity);
    change.markTotalsDirty();
}

// dispatch returns before it reduces a noop, but std::visit needs an overload for this alternative
// to compile.
void apply(DisplayChange &, action::Noop &&)
{
}

} // namespace

DisplayEffects reduce(DisplayChange &change, DisplayAction &&action)
{
    // Moving the variant makes each alternative an rvalue, which the && overloads require and
    // which lets them take the strings without copying.
    std::visit([&change](auto &&a) { apply(change, std::move(a)); }, std::move(action.data));
    return change.takeEffects();
}
