/*
 * Turns the payment fields of the display state into the finished texts, colours and widths of one
 * payment page. buildPaymentScreen is the entry: it picks the form from the type and the class
 * from status and message, then fills either the regular page or the QR card. On the regular page
 * the class steers everything that follows: badge, heading, rows, total and balance box. Amounts
 * are formatted as they arrive; no total is recomputed from the rows.
 */
#include "viewmodel/paymentscreen.h"

#include "viewmodel/moneytext.h"

#include "base/textform.h"
#include "base/whitespace.h"

#include <QString>

#include <algorithm>
#include <array>
#include <utility>

namespace viewmodel {

namespace {

// Every text compared here is ASCII, and no other character lower-cases to an ASCII letter
// that occurs in them, so ASCII lower-casing decides the same as full Unicode lower-casing.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Goes through QString so that letters outside ASCII are raised too, which asciiLower would leave
// alone. The result can be shown to the customer, not just compared.
std::string upper(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

// The first text of each pair is compared with the output of statusKey, so it must be lower case
// without outer white space. Adding a pair also makes that status a Failure in paymentClass,
// because the class is decided by whether a heading is found.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFailureHeadings{{
    {"payment failed", "Transaction Failed"},
    {"payment cancelled", "Transaction Cancelled"},
    {"payment declined", "Transaction Declined"},
    {"incorrect pin", "Incorrect PIN"},
}};

// A missing status and a blank one both give an empty key, which matches no known status. A caller
// that must tell them apart has to look at the optional itself, as paymentClass does.
std::string statusKey(const std::optional<std::string> &status)
{
    return asciiLower(trimWhiteSpace(status.value_or(std::string())));
}

// Text that does not parse counts as 0, and regularPayment leaves out the row of a zero amount, so
// an unreadable surcharge or gratuity shows no row.
double amountOf(std::string_view text)
{
    return textform::parseDecimal(text).value_or(0);
}

// Leaves the role key empty, which marks the text as having no role to size it; the size is the
// one already in the style.
StyledText plain(std::string text, const TextStyle &style)
{
    return {std::move(text), {}, style};
}

SummaryRowView summaryRow(std::string label, std::string value, Argb color)
{
    return {plain(std::move(label), ProText::style(color, 15)), plain(std::move(value), ProText::style(color, 15, 400, true))};
}

// The cases set the glow to 0 only to fill its place; it is derived from the chosen fill after the
// switch. 0.28 * 255 is 71.4, so the alpha is 71 (0x47), and the failure fill 0xFFD3382B gives the
// glow 0x47D3382B.
StatusBadgeView statusBadge(PaymentClass statusClass)
{
    StatusBadgeView badge;
    switch (statusClass) {
    case PaymentClass::Failure:
        badge = {paymenttone::failure, 0, BadgeSymbol::Cross, 50};
        break;
    case PaymentClass::Approved:
        badge = {paymenttone::approved, 0, BadgeSymbol::Check, 54};
        break;
    case PaymentClass::Processing:
        badge = {paymenttone::soft, 0, BadgeSymbol::Hourglass, 54};
        break;
    case PaymentClass::Partial:
    case PaymentClass::NotConfirmed:
        badge = {paymenttone::soft, 0, BadgeSymbol::Info, 54};
        break;
    }
    // 28 % of full opacity, rounded to the nearest step of 255.
    badge.glow = (badge.fill & 0x00FFFFFFu) | (Argb(71) << 24);
    return badge;
}

// The literals live for the whole program, but a failure heading is a view into the caller's
// optional. That optional must outlive the use of the returned pair.
std::pair<std::string_view, std::string_view> headingAndExplanation(PaymentClass statusClass,
                                                                    const std::optional<std::string> &failure)
{
    switch (statusClass) {
    case PaymentClass::Failure:
        break;
    case PaymentClass::Approved:
        return {"Transaction Successful", "Thank you for your purchase"};
    case PaymentClass::Partial:
        return {"Payment Received", "There is still a balance to pay."};
    case PaymentClass::Processing:
        return {"Payment Processing", "Please follow the instructions on the payment terminal."};
    case PaymentClass::NotConfirmed:
        return {"Payment Not Confirmed", "Please ask a staff member to check the payment before trying again."};
    }
    return {failure ? std::string_view(*failure) : std::string_view(),
            "Please try again or use another payment method."};
}

RegularPaymentView regularPayment(const PaymentInputs &in, PaymentClass statusClass, double width)
{
    RegularPaymentView view;
    view.badge = statusBadge(statusClass);
    view.chip = plain(typeChipText(in.type), ProText::style(paymenttone::body, 13, 700, false, 2.08));
    // Held in a named local because the heading below may be a view into it; passing the call's
    // result directly would leave that view dangling.
    const std::optional<std::string> failure = failureHeading(in.status);
    const auto [heading, explanation] = headingAndExplanation(statusClass, failure);
    view.heading = plain(std::string(heading), ProText::style(paymenttone::dark, 36, 800, false, -0.72, 1.05));
    view.explanation = plain(std::string(explanation), ProText::style(paymenttone::soft, 17, 500));
    view.cardWidth = regularCardWidth(width);

    switch (statusClass) {
    case PaymentClass::Approved: {
        view.details = PaymentDetails::Success;
        view.rows.push_back(summaryRow("Sub Total", moneyText(in.subTotal), paymenttone::body));
        // An adjustment of exactly zero gets no row, while Sub Total and Total Paid are shown even
        // at zero. The same test guards the discount, surcharge, gratuity and tax rows.
        if (in.itemDiscount != 0)
            view.rows.push_back(summaryRow("Item discount", deductionText(in.itemDiscount), paymenttone::body));
        if (in.discount != 0)
            view.rows.push_back(summaryRow("Discount", deductionText(in.discount), paymenttone::body));
        // Surcharge and gratuity arrive as text, unlike the other amounts, so they are parsed
        // before the zero test. The default "0.00" becomes 0 and adds no row.
        if (const double surcharge = amountOf(in.surcharge); surcharge != 0)
            view.rows.push_back(summaryRow("Surcharge", moneyText(surcharge), paymenttone::body));
        if (const double gratuity = amountOf(in.gratuity); gratuity != 0)
            view.rows.push_back(summaryRow("Gratuity", moneyText(gratuity), paymenttone::body));
        if (in.tax != 0)
            view.rows.push_back(summaryRow("Tax (Includes)", moneyText(in.tax), paymenttone::light));
        view.total = {plain("Total Paid", ProText::style(paymenttone::dark, 18, 800)),
                      plain(moneyText(in.total), ProText::money(27))};
        view.balance = balanceBox(statusClass, in.message);
        break;
    }
    case PaymentClass::Failure:
        view.details = PaymentDetails::Failure;
        view.total = {plain("Amount Due", ProText::style(paymenttone::body, 17, 700)),
                      plain(moneyText(in.total), ProText::money(25))};
        view.notice = plain("Waiting for a new payment attempt\u2026", ProText::style(paymenttone::noticeText, 14, 600));
        view.balance = balanceBox(statusClass, in.message);
        break;
    // These classes share one layout and leave total, notice and balance at their defaults. The
    // message goes to pendingMessage here instead of through balanceBox.
    case PaymentClass::Partial:
    case PaymentClass::Processing:
    case PaymentClass::NotConfirmed:
        view.details = PaymentDetails::Pending;
        view.rows.push_back(summaryRow(statusClass == PaymentClass::Partial ? "Order Total" : "Payment Amount",
                                       moneyText(in.total), paymenttone::body));
        // Trimming serves only the blank test; the message is shown with its own spacing.
        if (!trimWhiteSpace(in.message).empty())
            view.pendingMessage = plain(in.message, ProText::style(paymenttone::soft, 15));
        break;
    }
    return view;
}

QrPaymentView qrPayment(const PaymentInputs &in, PaymentForm form, double width)
{
    QrPaymentView view;
    const TextStyle title = ProText::style(paymenttone::dark, 21, 800, false, -0.21);
    const TextStyle subtitle = ProText::style(paymenttone::light, 14);
    view.amountCaption = plain("AMOUNT DUE", ProText::caption(13, 0.06));
    view.cardWidth = qrCardWidth(width);
    // The crypto card returns early, so everything after this block is for the hosted card. The
    // two also take their payload from different fields, qr here and url there.
    if (form == PaymentForm::Crypto) {
        view.title = plain("Pay with Crypto", title);
        view.subtitle = plain("Scan the code with your wallet app", subtitle);
        view.amount = plain(moneyText(in.total), ProText::money(40));
        const TextStyle spread = ProText::style(paymenttone::light, 14, 400, true);
        view.spread = SummaryRowView{plain("Subtotal " + moneyText(in.subTotal), spread),
                                     plain("Tax incl. " + moneyText(in.tax), spread)};
        view.qrPayload = in.qr;
        return view;
    }
    const std::string_view gateway = trimWhiteSpace(in.gateway);
    view.title = plain("Pay with " + std::string(gateway.empty() ? std::string_view("Online Payment") : gateway), title);
    view.subtitle = plain("Scan the QR code with your phone to pay", subtitle);
    const std::string code = upper(trimWhiteSpace(in.currency));
    // A currency code replaces the symbol rather than joining it: 12.5 with " usd " reads "12.50
    // USD", while a blank code falls back to moneyText.
    view.amount = plain(code.empty() ? moneyText(in.total) : textform::formatFixed(in.total, 2) + " " + code,
                        ProText::money(40));
    view.qrPayload = in.url;
    return view;
}

} // namespace

std::string_view paymentFormName(PaymentForm form)
{
    // The enumerator that breaks shares the return after the switch, so a value outside the enum
    // gets that name as well. The other name functions here are built the same way.
    switch (form) {
    case PaymentForm::Hosted:
        return "hosted";
    case PaymentForm::Crypto:
        return "crypto";
    case PaymentForm::Regular:
        break;
    }
    return "regular";
}

std::string_view paymentClassName(PaymentClass statusClass)
{
    switch (statusClass) {
    case PaymentClass::Failure:
        return "failure";
    case PaymentClass::Approved:
        return "approved";
    case PaymentClass::Partial:
        return "partial";
    case PaymentClass::Processing:
        return "processing";
    case PaymentClass::NotConfirmed:
        break;
    }
    return "notConfirmed";
}

std::string_view badgeSymbolName(BadgeSymbol symbol)
{
    switch (symbol) {
    case BadgeSymbol::Cross:
        return "cross";
    case BadgeSymbol::Check:
        return "check";
    case BadgeSymbol::Hourglass:
        return "hourglass";
    case BadgeSymbol::Info:
        break;
    }
    return "info";
}

std::string_view balanceKindName(BalanceBoxView::Kind kind)
{
    switch (kind) {
    case BalanceBoxView::Kind::Change:
        return "change";
    case BalanceBoxView::Kind::Message:
        return "message";
    case BalanceBoxView::Kind::None:
        break;
    }
    return "none";
}

std::string_view paymentDetailsName(PaymentDetails details)
{
    switch (details) {
    case PaymentDetails::Success:
        return "success";
    case PaymentDetails::Failure:
        return "failure";
    case PaymentDetails::Pending:
        break;
    }
    return "pending";
}

PaymentForm paymentForm(std::string_view type)
{
    // The comparison is exact, without trimming or lower-casing, so "Crypto" gives the regular
    // form.
    if (type == "hostedPayment")
        return PaymentForm::Hosted;
    if (type == "crypto")
        return PaymentForm::Crypto;
    return PaymentForm::Regular;
}

std::optional<std::string> failureHeading(const std::optional<std::string> &status)
{
    const std::string key = statusKey(status);
    for (const auto &[failure, heading] : kFailureHeadings)
        if (key == failure)
            return std::string(heading);
    return std::nullopt;
}

// Statuses are matched after trimming and lower-casing, so " Payment Declined " is a Failure. What
// matches nothing ends as NotConfirmed, so an unknown status is never shown as paid.
PaymentClass paymentClass(const std::optional<std::string> &status, std::string_view message)
{
    const std::string key = statusKey(status);
    if (failureHeading(status))
        return PaymentClass::Failure;
    if (key == "payment success" || key == "payment successful")
        return PaymentClass::Approved;
    if (key == "payment partially paid")
        return PaymentClass::Partial;
    // The terminal prompt counts only when the status is absent. An empty status string with the
    // same prompt is NotConfirmed.
    if (key == "payment processing"
        || (!status && asciiLower(trimWhiteSpace(message)) == "please continue to make payment on the eftpos machine"))
        return PaymentClass::Processing;
    return PaymentClass::NotConfirmed;
}

// Trimming comes first, so a type of spaces also gives "PAYMENT". "card" becomes "CARD PAYMENT",
// while "Prepay" already holds "PAY" and becomes just "PREPAY".
std::string typeChipText(std::string_view type)
{
    const std::string chip = upper(trimWhiteSpace(type));
    if (chip.empty())
        return "PAYMENT";
    if (chip.find("PAY") != std::string::npos)
        return chip;
    return chip + " PAYMENT";
}

BalanceBoxView balanceBox(PaymentClass statusClass, std::string_view message)
{
    BalanceBoxView box;
    if (message.empty())
        return box;
    // This test comes before the class is looked at, so a message holding one of these zero-change
    // texts gives no box for an approved or a failed payment alike.
    const std::string lower = asciiLower(message);
    if (lower.find("change 0.00") != std::string::npos || lower.find("change $0.00") != std::string::npos)
        return box;
    const std::string_view trimmed = trimWhiteSpace(message);
    // substr(0, 6) accepts a shorter message, and substr(6) is reached only once six characters
    // have matched, so neither can throw. "Change due $5.00" leaves "$5.00" after both words are
    // taken off; the amount stays text and gets no symbol added. For other classes the same
    // message goes into the plain box below.
    if (statusClass == PaymentClass::Approved && asciiLower(trimmed.substr(0, 6)) == "change") {
        std::string_view rest = trimWhiteSpace(trimmed.substr(6));
        if (asciiLower(rest.substr(0, 3)) == "due")
            rest = trimWhiteSpace(rest.substr(3));
        box.kind = BalanceBoxView::Kind::Change;
        box.label = plain("Change Due", ProText::style(paymenttone::change, 15, 600));
        box.text = plain(std::string(rest), ProText::money(20, paymenttone::change));
        box.fill = paymenttone::changeFill;
        box.border = paymenttone::changeBorder;
        return box;
    }
    box.kind = BalanceBoxView::Kind::Message;
    box.text = plain(std::string(message), ProText::style(paymenttone::body, 15, 600));
    box.fill = paymenttone::messageFill;
    box.border = paymenttone::greyBorder;
    return box;
}

double regularCardWidth(double width)
{
    // The limit takes over at about 556: a width of 400 gives 360, and 600 gives 500.
    return std::min(0.9 * width, 500.0);
}

double qrCardWidth(double width)
{
    // The limit is met exactly at 500, since 0.92 * 500 is 460.
    return std::min(0.92 * width, 460.0);
}

// Only the view that matches the form is filled; the other keeps its defaults, so a reader must
// check form first. statusClass is set for the QR forms too, though their card does not depend on
// it.
PaymentScreenView buildPaymentScreen(const PaymentInputs &inputs, double width)
{
    PaymentScreenView view;
    view.form = paymentForm(inputs.type);
    view.statusClass = paymentClass(inputs.status, inputs.message);
    if (view.form == PaymentForm::Regular)
        view.regular = regularPayment(inputs, view.statusClass, width);
    else
        view.qr = qrPayment(inputs, view.form, width);
    return view;
}

} // namespace viewmodel
