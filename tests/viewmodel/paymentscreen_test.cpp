/*
 * Checks how payment inputs become the view of the payment screen. The type picks the form; for
 * the regular form, status and message give a class, which steers heading, badge, detail rows,
 * total and message box, while the QR forms get a title, an amount and a payload. Some tests call
 * the helper functions directly, others go through buildPaymentScreen with a window width, so the
 * rules are checked alone and in combination. Amounts depend on the app flavour held in the global
 * Config, which the fixture sets before each test and resets afterwards.
 */
#include "viewmodel/paymentscreen.h"

#include "base/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace viewmodel;

namespace {

// Fixture that pins the currency for the expected amounts. A new test that compares money text
// should use it, because the symbol comes from the flavour.
class PaymentScreenTest : public ::testing::Test
{
protected:
    // The "$" in the expected texts relies on this flavour; a test may switch to another one in
    // its body.
    void SetUp() override { Config::setAppFlavor(Flavor::ORBA); }
    // Config is shared by the whole process, so without the reset the flavour would leak into
    // tests that run later.
    void TearDown() override { Config::resetForTests(); }
};

// Reduces rows to label and value pairs, so that one comparison covers number, order and text of
// the rows. Styles are dropped here and checked in rowColours.
std::vector<std::pair<std::string, std::string>> rowTexts(const std::vector<SummaryRowView> &rows)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SummaryRowView &row : rows)
        texts.emplace_back(row.label.text, row.value.text);
    return texts;
}

// The type is neither trimmed nor lower-cased: " crypto" and "Crypto" both fall through to the
// regular form, as does an empty type. This differs from the status, where case and outer blanks
// don't matter.
TEST_F(PaymentScreenTest, formIsChosenByTheExactType)
{
    const struct
    {
        std::string_view type;
        PaymentForm form;
    } cases[] = {
        {"hostedPayment", PaymentForm::Hosted},
        {"crypto", PaymentForm::Crypto},
        {"Crypto", PaymentForm::Regular},
        {"HostedPayment", PaymentForm::Regular},
        {" crypto", PaymentForm::Regular},
        {"card", PaymentForm::Regular},
        {"", PaymentForm::Regular},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type));
        EXPECT_EQ(paymentFormName(paymentForm(c.type)), paymentFormName(c.form));
    }
}

// Outer white space, including the no-break space, is removed and case is ignored, but inner
// blanks must match: "payment  success" with two spaces is not a success. A status outside the
// known list, even "payment approved", becomes NotConfirmed rather than a success or a failure.
TEST_F(PaymentScreenTest, statusClassesTrimAndLowerCaseExactly)
{
    const std::optional<std::string> none;
    const struct
    {
        // Optional because no status and an empty status differ: only without a status is the
        // message looked at to find the class.
        std::optional<std::string> status;
        std::string_view message;
        PaymentClass statusClass;
        std::string_view heading;
        std::string_view explanation;
    } cases[] = {
        {"  Payment Successful \t", "Change $5.00", PaymentClass::Approved, "Transaction Successful",
         "Thank you for your purchase"},
        {"\u00a0PAYMENT SUCCESS\n", "", PaymentClass::Approved, "Transaction Successful", "Thank you for your purchase"},
        {"payment approved", "", PaymentClass::NotConfirmed, "Payment Not Confirmed",
         "Please ask a staff member to check the payment before trying again."},
        {"payment  success", "", PaymentClass::NotConfirmed, "Payment Not Confirmed",
         "Please ask a staff member to check the payment before trying again."},
        {"payment failed", "", PaymentClass::Failure, "Transaction Failed",
         "Please try again or use another payment method."},
        {"Payment Cancelled", "", PaymentClass::Failure, "Transaction Cancelled",
         "Please try again or use another payment method."},
        {"payment declined", "Change $5.00", PaymentClass::Failure, "Transaction Declined",
         "Please try again or use another payment method."},
        {" INCORRECT PIN ", "", PaymentClass::Failure, "Incorrect PIN", "Please try again or use another payment method."},
        {"payment partially paid", "Remaining $10.00", PaymentClass::Partial, "Payment Received",
         "There is still a balance to pay."},
        {"Payment Processing", "anything at all", PaymentClass::Processing, "Payment Processing",
         "Please follow the instructions on the payment terminal."},
        // An alert carries no status: only the terminal prompt counts as processing.
        {none, " Please continue to make payment on the EFTPOS machine ", PaymentClass::Processing,
         "Payment Processing", "Please follow the instructions on the payment terminal."},
        {none, "Card removed", PaymentClass::NotConfirmed, "Payment Not Confirmed",
         "Please ask a staff member to check the payment before trying again."},
        {none, "", PaymentClass::NotConfirmed, "Payment Not Confirmed",
         "Please ask a staff member to check the payment before trying again."},
        // With a status, the prompt as message does not make it processing.
        {"", "Please continue to make payment on the EFTPOS machine", PaymentClass::NotConfirmed,
         "Payment Not Confirmed", "Please ask a staff member to check the payment before trying again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.value_or("<none>") + " / " + std::string(c.message));
        EXPECT_EQ(paymentClassName(paymentClass(c.status, c.message)), paymentClassName(c.statusClass));
        PaymentInputs in;
        in.type = "card";
        in.status = c.status;
        in.message = std::string(c.message);
        const PaymentScreenView view = buildPaymentScreen(in, 1000);
        // The heading is finer than the class: failed, cancelled, declined and a wrong PIN are all
        // Failure with the same explanation, yet each has its own heading.
        EXPECT_EQ(view.regular.heading.text, c.heading);
        EXPECT_EQ(view.regular.explanation.text, c.explanation);
    }
}

// The glow is the fill colour with its alpha lowered from FF to 47, so the two must change
// together. Processing, partial and unknown share the grey and differ only by symbol; the cross is
// drawn at 50, the others at 54.
TEST_F(PaymentScreenTest, badgeFollowsTheClass)
{
    const struct
    {
        std::optional<std::string> status;
        Argb fill;
        Argb glow;
        BadgeSymbol symbol;
        double size;
    } cases[] = {
        {"payment declined", 0xFFD3382B, 0x47D3382B, BadgeSymbol::Cross, 50},
        {"payment success", 0xFF1E9D57, 0x471E9D57, BadgeSymbol::Check, 54},
        {"payment processing", 0xFF7A736C, 0x477A736C, BadgeSymbol::Hourglass, 54},
        {"payment partially paid", 0xFF7A736C, 0x477A736C, BadgeSymbol::Info, 54},
        {"who knows", 0xFF7A736C, 0x477A736C, BadgeSymbol::Info, 54},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.status);
        PaymentInputs in;
        in.status = c.status;
        const StatusBadgeView badge = buildPaymentScreen(in, 1000).regular.badge;
        EXPECT_EQ(badge.fill, c.fill);
        EXPECT_EQ(badge.glow, c.glow);
        EXPECT_EQ(badgeSymbolName(badge.symbol), badgeSymbolName(c.symbol));
        EXPECT_EQ(badge.symbolSize, c.size);
    }
}

// The type is trimmed and upper-cased, accented letters included, and " PAYMENT" is appended.
// Types that already contain "pay", such as "Prepay", get no suffix, and a blank type gives
// "PAYMENT" alone.
TEST_F(PaymentScreenTest, typeChip)
{
    const struct
    {
        std::string_view type;
        std::string_view chip;
    } cases[] = {
        {"card", "CARD PAYMENT"},
        {"Payment", "PAYMENT"},
        {"", "PAYMENT"},
        {"   ", "PAYMENT"},
        {"Prepay", "PREPAY"},
        {"EFTPOS Payment", "EFTPOS PAYMENT"},
        {"Crypto", "CRYPTO PAYMENT"},
        {" gift card ", "GIFT CARD PAYMENT"},
        {"carte bleue é", "CARTE BLEUE É PAYMENT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type));
        EXPECT_EQ(typeChipText(c.type), c.chip);
    }
    PaymentInputs in;
    in.type = "card";
    const StyledText chip = buildPaymentScreen(in, 1000).regular.chip;
    // The letter spacing 2.08 is 0.16 times the size 13.
    EXPECT_EQ(chip.style, ProText::style(0xFF6B6560, 13, 700, false, 2.08));
}

// Rows keep a fixed order, and Sub Total stays even when every other row is dropped. Discounts
// arrive as positive numbers and get their minus sign in the text.
TEST_F(PaymentScreenTest, successRowsAppearOnlyForAmountsThatAreNotZero)
{
    const struct
    {
        const char *what;
        double itemDiscount;
        double discount;
        // Surcharge and gratuity arrive as text and are parsed first, so "0.00", "" and "abc" all
        // count as zero and drop the row, while "0.5" is shown as "$0.50".
        std::string surcharge;
        std::string gratuity;
        double tax;
        std::vector<std::pair<std::string, std::string>> rows;
    } cases[] = {
        {"item discount, surcharge and tax", 2, 0, "1.50", "0.00", 3.91,
         {{"Sub Total", "$40.00"}, {"Item discount", "-$2.00"}, {"Surcharge", "$1.50"}, {"Tax (Includes)", "$3.91"}}},
        {"every row", 1.25, 3, "0.5", "4", 1,
         {{"Sub Total", "$40.00"},
          {"Item discount", "-$1.25"},
          {"Discount", "-$3.00"},
          {"Surcharge", "$0.50"},
          {"Gratuity", "$4.00"},
          {"Tax (Includes)", "$1.00"}}},
        {"unreadable surcharge and gratuity count as 0", 0, 0, "abc", "", 0, {{"Sub Total", "$40.00"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PaymentInputs in;
        in.status = "Payment Successful";
        in.subTotal = 40;
        // The total is shown as given, not summed from the rows: in "every row" the figures would
        // make 40.25, yet "$43.10" is expected.
        in.total = 43.1;
        in.itemDiscount = c.itemDiscount;
        in.discount = c.discount;
        in.surcharge = c.surcharge;
        in.gratuity = c.gratuity;
        in.tax = c.tax;
        const RegularPaymentView view = buildPaymentScreen(in, 1000).regular;
        EXPECT_EQ(paymentDetailsName(view.details), "success");
        EXPECT_EQ(rowTexts(view.rows), c.rows);
        EXPECT_EQ(view.total.label.text, "Total Paid");
        EXPECT_EQ(view.total.value.text, "$43.10");
        EXPECT_EQ(view.total.value.style, ProText::money(27));
        // The waiting notice belongs to failures and the message line to pending payments, so a
        // success must carry neither.
        EXPECT_FALSE(view.notice);
        EXPECT_FALSE(view.pendingMessage);
    }
}

TEST_F(PaymentScreenTest, rowColours)
{
    PaymentInputs in;
    in.status = "payment success";
    in.itemDiscount = 1;
    in.tax = 2;
    const RegularPaymentView view = buildPaymentScreen(in, 1000).regular;
    // Stops the test here if a row is missing, since the lines below index into the list. With no
    // plain discount, surcharge or gratuity, the tax is the third row.
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].label.style, ProText::style(0xFF6B6560, 15));
    EXPECT_EQ(view.rows[1].value.style, ProText::style(0xFF6B6560, 15, 400, true));
    // The tax is lighter than the other figures.
    EXPECT_EQ(view.rows[2].label.style.color, 0xFF9A928Bu);
    EXPECT_EQ(view.rows[2].value.style.color, 0xFF9A928Bu);
}

// Pending covers partial, processing and unconfirmed payments. They put the amount in a row and
// leave the total label empty; a partial payment names it "Order Total", the others "Payment
// Amount". A failure has no rows and shows the amount as the total instead.
TEST_F(PaymentScreenTest, pendingAndFailureDetails)
{
    const std::optional<std::string> none;
    const struct
    {
        std::optional<std::string> status;
        std::string message;
        std::string_view details;
        std::vector<std::pair<std::string, std::string>> rows;
        // Empty means no line at all: a message of blanks only is left out, though blanks around
        // real text are kept.
        std::optional<std::string> pendingMessage;
        bool notice;
        std::string_view totalLabel;
    } cases[] = {
        {"payment partially paid", "Remaining $10.00", "pending", {{"Order Total", "$25.00"}}, "Remaining $10.00", false, ""},
        {none, "Please continue to make payment on the EFTPOS machine", "pending", {{"Payment Amount", "$25.00"}},
         "Please continue to make payment on the EFTPOS machine", false, ""},
        {"payment approved", "  ", "pending", {{"Payment Amount", "$25.00"}}, std::nullopt, false, ""},
        // The message is shown as received, blanks and all.
        {"Payment Processing", " Insert card ", "pending", {{"Payment Amount", "$25.00"}}, " Insert card ", false, ""},
        {"payment declined", "", "failure", {}, std::nullopt, true, "Amount Due"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.value_or("<none>") + " / " + c.message);
        PaymentInputs in;
        in.status = c.status;
        in.message = c.message;
        in.total = 25;
        const RegularPaymentView view = buildPaymentScreen(in, 1000).regular;
        EXPECT_EQ(paymentDetailsName(view.details), c.details);
        EXPECT_EQ(rowTexts(view.rows), c.rows);
        // Turns an optional styled text into an optional string, so that a missing line and an
        // empty line are not mistaken for each other.
        EXPECT_EQ(view.pendingMessage ? std::optional(view.pendingMessage->text) : std::nullopt, c.pendingMessage);
        EXPECT_EQ(view.notice.has_value(), c.notice);
        EXPECT_EQ(view.total.label.text, c.totalLabel);
        // Pending details show the message as a line, never as a box.
        if (c.details == "pending") {
            EXPECT_EQ(balanceKindName(view.balance.kind), "none");
        }
    }
}

// In a failure the message goes into the box, not into a pending line, and the notice appears
// beside it. The amount is set at 25, slightly smaller than the 27 of a successful total.
TEST_F(PaymentScreenTest, failureDetailsShowTheAmountDueAndTheWaitingNotice)
{
    PaymentInputs in;
    in.status = "payment declined";
    in.total = 17.8;
    in.message = "Declined by bank";
    const RegularPaymentView view = buildPaymentScreen(in, 1000).regular;
    EXPECT_EQ(view.total.value.text, "$17.80");
    EXPECT_EQ(view.total.value.style, ProText::money(25));
    EXPECT_EQ(view.total.label.style, ProText::style(0xFF6B6560, 17, 700));
    // Must come before the two checks below, which read through the optional.
    ASSERT_TRUE(view.notice);
    EXPECT_EQ(view.notice->text, "Waiting for a new payment attempt\u2026");
    EXPECT_EQ(view.notice->style, ProText::style(0xFFA63328, 14, 600));
    EXPECT_EQ(balanceKindName(view.balance.kind), "message");
    EXPECT_EQ(view.balance.text.text, "Declined by bank");
}

// For an approved payment a leading "change" or "change due" is cut off in any case and the rest
// becomes the amount. "  CHANGE DUE:  $5.00 " is trimmed, loses "CHANGE DUE" and leaves ":
// $5.00", colon and inner blanks included. A zero amount removes the box, for a failure too; other
// messages are shown untrimmed.
TEST_F(PaymentScreenTest, balanceBox)
{
    const struct
    {
        PaymentClass statusClass;
        std::string_view message;
        std::string_view kind;
        std::string_view text;
    } cases[] = {
        {PaymentClass::Approved, "Change $5.00", "change", "$5.00"},
        {PaymentClass::Approved, "change due $5.00", "change", "$5.00"},
        {PaymentClass::Approved, "  CHANGE DUE:  $5.00 ", "change", ":  $5.00"},
        {PaymentClass::Approved, "Change", "change", ""},
        {PaymentClass::Approved, "Change $0.00", "none", ""},
        {PaymentClass::Approved, "CHANGE 0.00 returned", "none", ""},
        {PaymentClass::Approved, "Approved by bank", "message", "Approved by bank"},
        {PaymentClass::Approved, "", "none", ""},
        // Blank is not empty: the box shows the blanks.
        {PaymentClass::Approved, "  ", "message", "  "},
        // Only an approved payment gives change.
        {PaymentClass::Failure, "Change $5.00", "message", "Change $5.00"},
        {PaymentClass::Failure, "change $0.00", "none", ""},
        {PaymentClass::Failure, " Declined ", "message", " Declined "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(paymentClassName(c.statusClass)) + " / " + std::string(c.message));
        const BalanceBoxView box = balanceBox(c.statusClass, c.message);
        EXPECT_EQ(balanceKindName(box.kind), c.kind);
        EXPECT_EQ(box.text.text, c.text);
    }

    // Change is green in label, amount, fill and border, while an ordinary message uses grey text
    // on a neutral fill.
    const BalanceBoxView change = balanceBox(PaymentClass::Approved, "Change $5.00");
    EXPECT_EQ(change.label.text, "Change Due");
    EXPECT_EQ(change.label.style, ProText::style(0xFF1E7A46, 15, 600));
    EXPECT_EQ(change.text.style, ProText::money(20, 0xFF1E7A46));
    EXPECT_EQ(change.fill, 0xFFEEF7F1u);
    EXPECT_EQ(change.border, 0xFFCDE9D8u);
    const BalanceBoxView message = balanceBox(PaymentClass::Approved, "Approved by bank");
    EXPECT_EQ(message.text.style, ProText::style(0xFF6B6560, 15, 600));
    EXPECT_EQ(message.fill, 0xFFF0EDE6u);
}

// A hosted payment names its gateway, trimmed, or "Online Payment" if blank, and writes the
// trimmed, upper-cased currency code after the amount. Without a code it falls back to the
// currency symbol. Crypto ignores both gateway and code, so its row still shows "Pay with Crypto"
// and "$42.50".
TEST_F(PaymentScreenTest, qrCards)
{
    const struct
    {
        const char *what;
        std::string type;
        std::string gateway;
        std::string currency;
        std::string title;
        std::string subtitle;
        std::string amount;
        std::string payload;
    } cases[] = {
        {"hosted with gateway and code", "hostedPayment", " Acme Pay ", "nzd", "Pay with Acme Pay",
         "Scan the QR code with your phone to pay", "42.50 NZD", "https://pay.example/p/1"},
        {"hosted without gateway", "hostedPayment", "  ", "AUD", "Pay with Online Payment",
         "Scan the QR code with your phone to pay", "42.50 AUD", "https://pay.example/p/1"},
        {"hosted without currency", "hostedPayment", "Acme", " ", "Pay with Acme",
         "Scan the QR code with your phone to pay", "$42.50", "https://pay.example/p/1"},
        {"crypto", "crypto", "Acme", "NZD", "Pay with Crypto", "Scan the code with your wallet app", "$42.50",
         "https://wallet.example/qr.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PaymentInputs in;
        in.type = c.type;
        in.gateway = c.gateway;
        in.currency = c.currency;
        // Both addresses are set in each row, so the payload shows which one the form picked: url
        // for hosted, qr for crypto.
        in.url = "https://pay.example/p/1";
        in.qr = "https://wallet.example/qr.png";
        in.total = 42.5;
        in.subTotal = 40;
        in.tax = 3.91;
        const QrPaymentView view = buildPaymentScreen(in, 1000).qr;
        EXPECT_EQ(view.title.text, c.title);
        EXPECT_EQ(view.subtitle.text, c.subtitle);
        EXPECT_EQ(view.amountCaption.text, "AMOUNT DUE");
        EXPECT_EQ(view.amount.text, c.amount);
        EXPECT_EQ(view.amount.style, ProText::money(40));
        EXPECT_EQ(view.qrPayload, c.payload);
        // The subtotal and tax line exists for crypto only, although subtotal and tax are given in
        // each row.
        EXPECT_EQ(view.spread.has_value(), c.type == "crypto");
        if (view.spread) {
            EXPECT_EQ(view.spread->label.text, "Subtotal $40.00");
            EXPECT_EQ(view.spread->value.text, "Tax incl. $3.91");
        }
    }
}

// Regular cards take 90% of the width up to 500, and 400 gives 360. QR cards fit 92% up to 460:
// 400 gives 368, and 500 meets the cap exactly.
TEST_F(PaymentScreenTest, cardWidths)
{
    const struct
    {
        double width;
        double regular;
        double qr;
    } cases[] = {
        {1000, 500, 460},
        {400, 360, 368},
        {1920, 500, 460},
        {500, 450, 460},
        {0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(regularCardWidth(c.width), c.regular);
        EXPECT_DOUBLE_EQ(qrCardWidth(c.width), c.qr);
    }
    // Confirms that the width handed to buildPaymentScreen reaches the card of either form.
    PaymentInputs in;
    EXPECT_DOUBLE_EQ(buildPaymentScreen(in, 400).regular.cardWidth, 360);
    in.type = "crypto";
    EXPECT_DOUBLE_EQ(buildPaymentScreen(in, 400).qr.cardWidth, 368);
}

TEST_F(PaymentScreenTest, amountsUseTheFlavoursCurrency)
{
    // Replaces the flavour chosen in SetUp and has to come before the symbol is read, or the
    // expected text would use the wrong currency.
    Config::setAppFlavor(Flavor::TARNWOOD);
    const std::string symbol = Config::currency();
    PaymentInputs in;
    in.status = "payment success";
    // Rounding to two decimals carries into the whole part: 9.999 becomes 10.00.
    in.total = 9.999;
    EXPECT_EQ(buildPaymentScreen(in, 1000).regular.total.value.text, symbol + "10.00");
}

} // namespace
