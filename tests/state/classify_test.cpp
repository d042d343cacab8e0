/*
 * Tests how a JSON event is sorted into one typed display action, and how amounts are read from
 * single JSON values. The tests run over tables: an event's text is parsed and classified, then
 * the action's type is compared by name and its data, flattened to one JSON string by dataText, by
 * text. Events with values of the wrong kind must throw, and the exact message is checked.
 */
#include "state/displayaction.h"

#include "base/textform.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace json = boost::json;

namespace {

// Keeps a missing amount apart from one read as zero: in the table a null surcharge stays null,
// while the gratuity "x" becomes "0.00".
json::value optionalText(const std::optional<std::string> &text)
{
    return text ? json::value(*text) : json::value(nullptr);
}

// The data an action carries, as compact JSON (reals in their text form).
std::string dataText(const DisplayAction &action)
{
    // Members keep the order they are inserted in, so the expected strings must list them in the
    // same order as the branches below.
    json::object out;
    std::visit(
        [&out](const auto &a) {
            using A = std::decay_t<decltype(a)>;
            // The test must be constexpr: the lambda is compiled once for each kind of action, and
            // a field such as sizes need not exist in the others. A kind with no branch leaves the
            // object empty and shows as "{}", so a new action with data needs a branch here.
            if constexpr (std::is_same_v<A, action::Font>) {
                out["font"] = a.sizes.toStored();
            } else if constexpr (std::is_same_v<A, action::PaymentStatus>) {
                out["status"] = a.status;
                out["message"] = a.message;
                out["type"] = a.type;
            } else if constexpr (std::is_same_v<A, action::Alert>) {
                out["alert"] = a.message;
                out["type"] = a.type;
            } else if constexpr (std::is_same_v<A, action::Weight>) {
                out["weight"] = a.weight;
                out["price"] = a.price;
            } else if constexpr (std::is_same_v<A, action::HostedPaymentQrShow>) {
                // These values are already tidied by classification: outer spaces are gone and
                // "nzd" has become "NZD", while the case of the url is kept.
                out["url"] = a.url;
                out["gateway"] = a.gateway;
                out["currency"] = a.currency;
            } else if constexpr (std::is_same_v<A, action::QrShow>) {
                out["qr"] = a.qr;
            } else if constexpr (std::is_same_v<A, action::OrdersUpdate>) {
                // The ids alone are enough to show which lines were read and in what order.
                json::array ids;
                for (const TicketObject &line : a.lines)
                    ids.emplace_back(optionalText(line.id));
                out["lines"] = std::move(ids);
                // The amounts are already text with two decimals: a discount of 5 shows as "5.00".
                out["discount"] = optionalText(a.discount);
                out["surcharge"] = optionalText(a.surcharge);
                out["gratuity"] = optionalText(a.gratuity);
            }
        },
        action.data);
    return textform::textForm(out);
}

// One event and the action it must give. The data is compared character by character, so a real
// needs its decimal point: a weight of 2 is written 2.0.
struct Case
{
    std::string event;
    DisplayActionType type;
    std::string data; // expected data as compact JSON
};

TEST(ClassifyEventTest, PriorityKeysAndData)
{
    using T = DisplayActionType;
    // Many rows hold several keys to pin down which one wins: status beats alert, a font object
    // beats status, and a hosted payment QR beats orders. A key whose value is null, or a font
    // that is plain text, is passed over and the next key decides. Key names are case-sensitive,
    // so "weight" and "Status" give noop. A hosted payment QR with a bad url, an empty gateway or
    // a currency that is not three letters also ends as noop, not as an error.
    const std::vector<Case> cases = {
        // priority order
        {R"({"status":"Approved","alert":"x"})", T::paymentStatus, R"({"status":"Approved","message":"","type":"Payment"})"},
        {R"({"font":"big","orders":[]})", T::ordersUpdate,
         R"({"lines":[],"discount":null,"surcharge":null,"gratuity":null})"},
        {R"({"font":{"itemName":"20"},"status":"x"})", T::font, R"({"font":{"itemName":"20.0"}})"},
        {R"({"font":{"itemName":"20","itemQty":"x","total":-1,"tax":18.5}})", T::font,
         R"({"font":{"itemName":"20.0","tax":"18.5"}})"},
        {R"({"status":null,"orders":[]})", T::ordersUpdate,
         R"({"lines":[],"discount":null,"surcharge":null,"gratuity":null})"},
        {R"({"orders":null,"discount":5,"staff":"Ann"})", T::ordersUpdate,
         R"({"lines":[],"discount":"5.00","surcharge":null,"gratuity":null})"},
        // order lines are read, amounts parsed leniently
        {R"({"orders":[{"id":"a","count":1,"rateOfDiscount":0,"tempRate":2,"menu":{"name":"Tea","sale_price":2,"cost":0},"modifiers":[]},)"
         R"({"id":"b","count":2,"rateOfDiscount":0,"tempRate":1,"menu":{"name":"Bun","sale_price":1,"cost":0},"modifiers":[]}],)"
         R"("discount":"1.5","surcharge":null,"gratuity":"x"})",
         T::ordersUpdate, R"({"lines":["a","b"],"discount":"1.50","surcharge":null,"gratuity":"0.00"})"},
        // payment status and alert payloads
        {R"({"status":"Approved","message":"Thank you","type":"Card"})", T::paymentStatus,
         R"({"status":"Approved","message":"Thank you","type":"Card"})"},
        {R"({"status":"7","message":12.5,"type":null})", T::paymentStatus, R"({"status":"7","message":"12.5","type":"Payment"})"},
        {R"({"alert":"Card removed"})", T::alert, R"({"alert":"Card removed","type":"Payment"})"},
        {R"({"alert":false,"type":"Card"})", T::alert, R"({"alert":"false","type":"Card"})"},
        // presence rules: any value counts, null does not
        {R"({"image_added":false})", T::imageAdded, "{}"},
        {R"({"image_added":null})", T::noop, "{}"},
        {R"({"clear":false})", T::clear, "{}"},
        // weights
        {R"({"Weight":" 1.25 ","price":"4.5"})", T::weight, R"({"weight":1.25,"price":4.5})"},
        // No-break and ideographic spaces trim like ASCII ones.
        {R"({"Weight":"\u00a01.25\u00a0","price":"\u30004.5"})", T::weight, R"({"weight":1.25,"price":4.5})"},
        {R"({"Weight":2,"price":-3})", T::weight, R"({"weight":2.0,"price":0.0})"},
        {R"({"Weight":"heavy"})", T::weight, R"({"weight":0.0,"price":0.0})"},
        {R"({"Weight":"1e400"})", T::weight, R"({"weight":0.0,"price":0.0})"},
        {R"({"weight":2})", T::noop, "{}"},
        {R"({"Status":"Approved"})", T::noop, "{}"},
        // hosted payment QR
        {R"({"HOSTED_PAYMENT_QR":{"url":"  https://pay.example.com/p/1 ","gateway":" Acme ","currency":"nzd"}})",
         T::hostedPaymentQrShow, R"({"url":"https://pay.example.com/p/1","gateway":"Acme","currency":"NZD"})"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"\u00a0https://pay.example.com/p/1\u2003","gateway":"\u00a0Acme","currency":"nzd\u3000"}})",
         T::hostedPaymentQrShow, R"({"url":"https://pay.example.com/p/1","gateway":"Acme","currency":"NZD"})"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"HTTPS://pay.example.com","gateway":"g","currency":"USD"}})",
         T::hostedPaymentQrShow, R"({"url":"HTTPS://pay.example.com","gateway":"g","currency":"USD"})"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com","gateway":"g","currency":"NZ"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com","gateway":"g","currency":"NZDD"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com","gateway":"g","currency":"N1D"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"http://pay.example.com","gateway":"g","currency":"NZD"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https:///nohost","gateway":"g","currency":"NZD"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example.com","gateway":"  ","currency":"NZD"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"gateway":"g","currency":"NZD"}})", T::noop, "{}"},
        {R"({"HOSTED_PAYMENT_QR":"https://pay.example.com","HOSTED_PAYMENT_QR_CLOSE":true})", T::hostedPaymentQrClose, "{}"},
        {R"({"HOSTED_PAYMENT_QR":{"url":"https://a.example","gateway":"g","currency":"NZD"},"orders":[]})",
         T::hostedPaymentQrShow, R"({"url":"https://a.example","gateway":"g","currency":"NZD"})"},
        // payment QR pictures
        {R"({"PAY_IT_NOW_QR":null,"STRIPE_QR":"abc"})", T::qrShow, R"({"qr":"abc"})"},
        {R"({"PAY_IT_NOW_QR":"p","STRIPE_QR":"abc"})", T::qrShow, R"({"qr":"p"})"},
        {R"({"STRIPE_QR":42})", T::qrShow, R"({"qr":"42"})"},
        {R"({"PAY_IT_NOW_QR_CLOSE":true})", T::qrClose, "{}"},
        {R"({"STRIPE_QR_CLOSE":0})", T::qrClose, "{}"},
        {R"({"STRIPE_QR_CLOSE":null})", T::noop, "{}"},
        // nothing known
        {R"({"message":"hello"})", T::noop, "{}"},
        {R"({})", T::noop, "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        // The parsed event is a temporary that is gone after this statement, so the action must
        // hold its own copy of whatever it keeps.
        const DisplayAction action = classifyEvent(json::parse(c.event).as_object());
        EXPECT_EQ(displayActionTypeName(action.type()), displayActionTypeName(c.type));
        EXPECT_EQ(dataText(action), c.data);
    }
}

// Classification is where values are checked: a value of the wrong kind is refused with one
// line naming where it was found.
TEST(ClassifyEventTest, RefusesValuesOfTheWrongKind)
{
    // The messages give the path to the value, with list positions counted from zero: a bad second
    // order is orders[1]. Text alone is accepted for status and type, though an alert of false is
    // taken as "false" in the table above.
    const struct
    {
        const char *event;
        const char *error;
    } cases[] = {
        {R"({"status":7,"message":12.5,"type":null})", "paymentStatus.status: expected a string, got int64"},
        {R"({"status":"Approved","type":5})", "paymentStatus.type: expected a string, got int64"},
        {R"({"alert":false,"type":3})", "alert.type: expected a string, got int64"},
        {R"({"orders":"x","discount":9})", "orders: expected a list, got string"},
        {R"({"orders":{"id":"a"}})", "orders: expected a list, got object"},
        {R"({"orders":[{"id":"a","count":1,"rateOfDiscount":0,"tempRate":1,"menu":{"name":"Tea","sale_price":"1","cost":0},"modifiers":[]}]})",
         "orders[0].menu.sale_price: expected a number, got a string"},
        {R"({"orders":[{"id":"a","count":1,"rateOfDiscount":0,"tempRate":1,"menu":{"name":"Tea","sale_price":1,"cost":0},"modifiers":[]},7]})",
         "orders[1]: expected an object, got a number"},
    };
    // Promotions beyond what the panel under the cart may list: the 101st refuses the update.
    std::string promotions = R"({"orders":[)";
    // Runs from 0 to 100 inclusive, making 101 order lines with the promotion ids P0 to P100.
    for (int i = 0; i <= 100; ++i)
        promotions += std::string(i ? "," : "") + R"({"id":"a","count":1,"rateOfDiscount":0,"tempRate":1,"menu":{"sale_price":1,"cost":0},"modifiers":[],"promoId":"P)"
                      + std::to_string(i) + R"(","promo_name":"Deal"})";
    promotions += "]}";
    // Renaming P100 to P99 in a copy leaves 101 lines but 100 different ids. That is accepted, so
    // the limit counts distinct promotions and not lines.
    const std::string hundredPromotions = std::string(promotions).replace(promotions.find("P100"), 4, "P99");
    EXPECT_EQ(classifyEvent(json::parse(hundredPromotions).as_object()).type(), DisplayActionType::ordersUpdate);

    // Holds strings because the promotions event is built at run time, unlike the literals in the
    // table.
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto &c : cases)
        all.emplace_back(c.event, c.error);
    all.emplace_back(promotions, "orders: more than the 100 promotions allowed");
    for (const auto &[event, expected] : all) {
        // Cut short because the promotions event runs to thousands of characters.
        SCOPED_TRACE(event.substr(0, 200));
        try {
            classifyEvent(json::parse(event).as_object());
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // events still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception &error) {
            // Parsing happens inside the try as well, so comparing the whole text keeps a JSON
            // syntax error from passing as the expected refusal.
            EXPECT_EQ(std::string(error.what()), expected);
        }
    }
}

// parseAmount takes a number or a text holding one, and answers 0 for anything else without
// throwing. Negative amounts also become 0, in either form.
TEST(ParseAmountTest, LenientNonNegative)
{
    struct AmountCase
    {
        const char *json; // "" means no value at all
        double expected;
    };
    // Each entry is JSON text inside a C++ literal, so "\" 3.75\\n\"" is a JSON string with a
    // leading space and a trailing newline, both trimmed to give 3.75. "NaN" and "Infinity" are
    // listed because common number parsers accept them, yet here they must give 0. A list is not
    // unwrapped: [1] gives 0 too.
    const std::vector<AmountCase> cases = {
        {"", 0},         {"null", 0},        {"2", 2},        {"2.5", 2.5},     {"\" 3.75\\n\"", 3.75},
        {"\"1e2\"", 100}, {"\"-1\"", 0},     {"-0.5", 0},     {"\"abc\"", 0},   {"\"\"", 0},
        {"true", 0},     {"\"NaN\"", 0},     {"\"Infinity\"", 0}, {"[1]", 0},   {"{}", 0},
    };
    for (const AmountCase &c : cases) {
        SCOPED_TRACE(c.json);
        // Empty text is not valid JSON and would make the parser throw, so it stands for a null
        // pointer. The entry "\"\"" differs: it is a JSON string with nothing in it.
        if (*c.json == '\0') {
            EXPECT_EQ(parseAmount(nullptr), c.expected);
        } else {
            const json::value value = json::parse(c.json);
            // Exact comparison of doubles works because the expected values, such as 2.5 and 3.75,
            // have exact binary forms.
            EXPECT_EQ(parseAmount(&value), c.expected);
        }
    }
}

} // namespace
