/*
 * Flattens the payment view model into one nested map of texts, colours, numbers and sub-maps,
 * ready for QML to bind. Texts, colours and plain strings pass through the qmlvalues helpers,
 * while measures go in as they are. The two local helpers cover the repeating shapes: a label with
 * its value, and a text that may be absent. Nothing is kept between calls, so the result depends
 * only on the view passed in and on constants.
 */
#include "screens/paymentmaps.h"

#include "screens/qmlvalues.h"
#include "screens/statusbadge.h"

#include <QVariantList>

using namespace qmlvalues;
using namespace viewmodel;

namespace {

QVariantMap row(const SummaryRowView &r)
{
    return {{QStringLiteral("label"), text(r.label)}, {QStringLiteral("value"), text(r.value)}};
}

// An absent text becomes an invalid QVariant rather than an empty text map, so its key stays in
// the map and a binding can tell "nothing to show" from a text that is merely empty.
QVariant optionalText(const std::optional<StyledText> &styled)
{
    return styled ? QVariant(text(*styled)) : QVariant();
}

} // namespace

QVariantMap paymentMap(const PaymentScreenView &view)
{
    const RegularPaymentView &regular = view.regular;
    QVariantList rows;
    // Rows keep the order of the view model; with no rows the list is empty, but its key is still
    // there.
    for (const SummaryRowView &r : regular.rows)
        rows.append(row(r));
    const BalanceBoxView &balance = regular.balance;
    // The regular and the QR parts are both written whatever the form is; the "form" entry goes
    // along to tell them apart.
    const QrPaymentView &qr = view.qr;
    // The keys are a contract with the QML bindings: a renamed or dropped key still compiles here,
    // and the binding just reads undefined. The badge travels as an image address with its id
    // appended, not as pixels, so a different id gives a different source.
    return {
        {QStringLiteral("form"), str(paymentFormName(view.form))},
        {QStringLiteral("statusClass"), str(paymentClassName(view.statusClass))},
        {QStringLiteral("badge"),
         QVariantMap{{QStringLiteral("source"), QStringLiteral("image://badge/") + statusBadgeId(regular.badge)},
                     {QStringLiteral("margin"), statusBadgeMargin()},
                     {QStringLiteral("diameter"), kBadgeDiameter}}},
        {QStringLiteral("chip"), text(regular.chip)},
        {QStringLiteral("chipFill"), color(regular.chipFill)},
        {QStringLiteral("heading"), text(regular.heading)},
        {QStringLiteral("explanation"), text(regular.explanation)},
        {QStringLiteral("explanationMaxWidth"), regular.explanationMaxWidth},
        {QStringLiteral("cardWidth"), regular.cardWidth},
        {QStringLiteral("details"), str(paymentDetailsName(regular.details))},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("total"), row(regular.total)},
        {QStringLiteral("pendingMessage"), optionalText(regular.pendingMessage)},
        {QStringLiteral("notice"), optionalText(regular.notice)},
        {QStringLiteral("noticeFill"), color(paymenttone::noticeFill)},
        {QStringLiteral("noticeBorder"), color(paymenttone::noticeBorder)},
        {QStringLiteral("noticeDot"), color(paymenttone::failure)},
        {QStringLiteral("divider"), color(paymenttone::divider)},
        {QStringLiteral("balance"),
         QVariantMap{{QStringLiteral("kind"), str(balanceKindName(balance.kind))},
                     {QStringLiteral("label"), text(balance.label)},
                     {QStringLiteral("text"), text(balance.text)},
                     {QStringLiteral("fill"), color(balance.fill)},
                     {QStringLiteral("border"), color(balance.border)}}},
        {QStringLiteral("qr"),
         QVariantMap{{QStringLiteral("title"), text(qr.title)},
                     {QStringLiteral("subtitle"), text(qr.subtitle)},
                     {QStringLiteral("amountCaption"), text(qr.amountCaption)},
                     {QStringLiteral("amount"), text(qr.amount)},
                     {QStringLiteral("spread"), qr.spread ? QVariant(row(*qr.spread)) : QVariant()},
                     {QStringLiteral("payload"), str(qr.qrPayload)},
                     {QStringLiteral("cardWidth"), qr.cardWidth},
                     {QStringLiteral("square"), kQrSquare},
                     {QStringLiteral("squareRadius"), kQrSquareRadius},
                     {QStringLiteral("squarePadding"), kQrSquarePadding},
                     {QStringLiteral("quietMargin"), kQrQuietMargin},
                     {QStringLiteral("squareBorder"), color(paymenttone::greyBorder)}}},
        {QStringLiteral("sideMargin"), kPaymentSideMargin},
        {QStringLiteral("topBottomMargin"), kPaymentTopBottomMargin},
    };
}
