#pragma once
// The payment screen's rules: which form shows, the status class, and every text, row, colour
// and width of the regular status page, the crypto picture card and the hosted QR card.

#include "viewmodel/linetile.h"
#include "viewmodel/textstyle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewmodel {

namespace paymenttone {
inline constexpr Argb dark = 0xFF1C1A17;
inline constexpr Argb body = 0xFF6B6560;
inline constexpr Argb soft = 0xFF7A736C;
inline constexpr Argb light = 0xFF9A928B;
inline constexpr Argb failure = 0xFFD3382B;
inline constexpr Argb approved = 0xFF1E9D57;
inline constexpr Argb change = 0xFF1E7A46;
inline constexpr Argb chipFill = 0xFFF0EDE6;
inline constexpr Argb noticeFill = 0xFFFBECEA;
inline constexpr Argb noticeBorder = 0xFFF1CFCB;
inline constexpr Argb noticeText = 0xFFA63328;
inline constexpr Argb changeFill = 0xFFEEF7F1;
inline constexpr Argb changeBorder = 0xFFCDE9D8;
inline constexpr Argb messageFill = 0xFFF0EDE6;
inline constexpr Argb greyBorder = 0xFFE4DFD6;
inline constexpr Argb divider = 0xFFE4DFD6;
} // namespace paymenttone

// What the main screen hands the payment screen, read from the display state.
struct PaymentInputs
{
    std::string qr;
    std::string url;
    std::string gateway;
    std::string currency;
    std::string type;
    double tax = 0;
    double total = 0;
    double subTotal = 0;
    std::string message;
    std::optional<std::string> status;
    std::string gratuity = "0.00";
    std::string surcharge = "0.00";
    double itemDiscount = 0;
    double discount = 0;
};

enum class PaymentForm { Hosted, Crypto, Regular };
enum class PaymentClass { Failure, Approved, Partial, Processing, NotConfirmed };

// "hosted", "crypto", "regular"; "failure", "approved", "partial", "processing", "notConfirmed".
std::string_view paymentFormName(PaymentForm form);
std::string_view paymentClassName(PaymentClass statusClass);

// Exactly "hostedPayment" gives the hosted form, exactly "crypto" the crypto form.
PaymentForm paymentForm(std::string_view type);
// The status trimmed and lower-cased against the failure table, the approved and partial
// statuses and "payment processing"; without a status, the terminal prompt as message is
// processing too.
PaymentClass paymentClass(const std::optional<std::string> &status, std::string_view message);
// The heading of a failure status, nothing for any other.
std::optional<std::string> failureHeading(const std::optional<std::string> &status);
// "PAYMENT" for an empty type, the type in upper case when it holds "PAY", else with
// " PAYMENT" after it.
std::string typeChipText(std::string_view type);

enum class BadgeSymbol { Cross, Check, Hourglass, Info };
std::string_view badgeSymbolName(BadgeSymbol symbol);

struct StatusBadgeView
{
    Argb fill = paymenttone::soft;
    // The glow beneath: the fill at 28 % opacity, blurred by 30 and 10 lower.
    Argb glow = 0;
    BadgeSymbol symbol = BadgeSymbol::Info;
    double symbolSize = 54;

    friend bool operator==(const StatusBadgeView &, const StatusBadgeView &) = default;
};

inline constexpr double kBadgeDiameter = 96;
inline constexpr double kBadgeGlowBlur = 30;
inline constexpr double kBadgeGlowOffsetY = 10;

struct SummaryRowView
{
    StyledText label;
    StyledText value;

    friend bool operator==(const SummaryRowView &, const SummaryRowView &) = default;
};

struct BalanceBoxView
{
    enum class Kind { None, Change, Message };
    Kind kind = Kind::None;
    // "Change Due" for the change box; empty for the message box.
    StyledText label;
    // The change left after "change" and "due" are taken off, or the whole message.
    StyledText text;
    Argb fill = 0;
    Argb border = 0;

    friend bool operator==(const BalanceBoxView &, const BalanceBoxView &) = default;
};

// "none", "change", "message".
std::string_view balanceKindName(BalanceBoxView::Kind kind);
BalanceBoxView balanceBox(PaymentClass statusClass, std::string_view message);

enum class PaymentDetails { Success, Pending, Failure };
std::string_view paymentDetailsName(PaymentDetails details);

struct RegularPaymentView
{
    StatusBadgeView badge;
    StyledText chip;
    Argb chipFill = paymenttone::chipFill;
    StyledText heading;
    StyledText explanation;
    double explanationMaxWidth = 480;
    double cardWidth = 0;
    PaymentDetails details = PaymentDetails::Pending;
    // Success: the figures above the divider; pending: the one amount row.
    std::vector<SummaryRowView> rows;
    // Success: "Total Paid"; failure: "Amount Due". Empty for pending.
    SummaryRowView total;
    // Pending: the message under the amount, when it is not blank.
    std::optional<StyledText> pendingMessage;
    // Failure: "Waiting for a new payment attempt…".
    std::optional<StyledText> notice;
    BalanceBoxView balance;

    friend bool operator==(const RegularPaymentView &, const RegularPaymentView &) = default;
};

// The crypto and the hosted card.
struct QrPaymentView
{
    StyledText title;
    StyledText subtitle;
    StyledText amountCaption;
    StyledText amount;
    // Crypto only: "Subtotal $x" and "Tax incl. $y", spread across the card.
    std::optional<SummaryRowView> spread;
    // The hosted page address to draw, or the crypto picture's address to fetch.
    std::string qrPayload;
    double cardWidth = 0;

    friend bool operator==(const QrPaymentView &, const QrPaymentView &) = default;
};

struct PaymentScreenView
{
    PaymentForm form = PaymentForm::Regular;
    PaymentClass statusClass = PaymentClass::NotConfirmed;
    RegularPaymentView regular;
    QrPaymentView qr;

    friend bool operator==(const PaymentScreenView &, const PaymentScreenView &) = default;
};

// Card widths for an area `width` wide (before its side margins): 0.9 of it up to 500 for the
// status page, 0.92 of it up to 460 for the QR cards.
double regularCardWidth(double width);
double qrCardWidth(double width);

inline constexpr double kPaymentSideMargin = 16;
inline constexpr double kPaymentTopBottomMargin = 28;
inline constexpr double kQrSquare = 210;
inline constexpr double kQrSquareRadius = 14;
inline constexpr double kQrSquarePadding = 8;
inline constexpr double kQrQuietMargin = 10;

PaymentScreenView buildPaymentScreen(const PaymentInputs &inputs, double width);

} // namespace viewmodel
