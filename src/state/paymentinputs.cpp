/*
 * Copies the payment fields and totals of the display state into the input struct of the payment
 * screen, parsing amounts held as text into numbers.
 */
#include "state/paymentinputs.h"

#include "base/textform.h"
#include "state/displaystate.h"

namespace {

double amountOf(const std::string &text)
{
    return textform::parseDecimal(text).value_or(0);
}

} // namespace

viewmodel::PaymentInputs paymentInputs(const DisplayState &state)
{
    const DisplayFields &fields = state.fields();
    viewmodel::PaymentInputs in;
    in.qr = fields.qrData;
    in.url = fields.hostedPaymentUrl;
    in.gateway = fields.hostedPaymentGateway;
    in.currency = fields.hostedPaymentCurrency;
    in.type = fields.paymentType;
    // Tax and total sum are held as text and need parsing; wholeTotal and itemDiscountTotal are
    // already doubles.
    in.tax = amountOf(state.getTax());
    in.total = state.wholeTotal();
    in.subTotal = amountOf(state.getTotalSum());
    in.message = fields.paymentMessage;
    in.status = fields.paymentStatusText;
    // Gratuity and surcharge are handed on unparsed, unlike the discount below.
    in.gratuity = fields.amounts.gratuity;
    in.surcharge = fields.amounts.surcharge;
    in.itemDiscount = state.itemDiscountTotal();
    in.discount = amountOf(fields.amounts.discount);
    return in;
}
