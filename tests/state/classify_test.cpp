#include "state/displayaction.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json = boost::json;

namespace {

struct Case
{
    std::string event;
    DisplayActionType type;
    std::string payload; // expected payload as compact JSON
};

TEST(ClassifyEventTest, PriorityKeysAndPayloads)
{
    using T = DisplayActionType;
    const std::vector<Case> cases = {
        // priority order
        {R"({"status":"Approved","alert":"x"})", T::paymentStatus, R"({"status":"Approved","message":"","type":"Payment"})"},
        {R"({"font":"big","orders":[]})", T::ordersUpdate,
         R"({"orders":[],"discount":null,"surcharge":null,"gratuity":null,"staff":null})"},
        {R"({"font":{"itemName":"20"},"status":"x"})", T::font, R"({"font":{"itemName":"20"}})"},
        {R"({"status":null,"orders":[]})", T::ordersUpdate,
         R"({"orders":[],"discount":null,"surcharge":null,"gratuity":null,"staff":null})"},
        {R"({"orders":null,"discount":5,"staff":"Ann"})", T::ordersUpdate,
         R"({"orders":null,"discount":5,"surcharge":null,"gratuity":null,"staff":"Ann"})"},
        // payment status and alert payloads
        {R"({"status":"Approved","message":"Thank you","type":"Card"})", T::paymentStatus,
         R"({"status":"Approved","message":"Thank you","type":"Card"})"},
        {R"({"status":7,"message":12.5,"type":null})", T::paymentStatus, R"({"status":7,"message":"12.5","type":"Payment"})"},
        {R"({"alert":"Card removed"})", T::alert, R"({"alert":"Card removed","type":"Payment"})"},
        {R"({"alert":false,"type":3})", T::alert, R"({"alert":false,"type":3})"},
        // presence rules: any value counts, null does not
        {R"({"image_added":false})", T::imageAdded, "{}"},
        {R"({"image_added":null})", T::noop, "{}"},
        {R"({"clear":false})", T::clear, "{}"},
        // weights
        {R"({"Weight":" 1.25 ","price":"4.5"})", T::weight, R"({"weight":1.25E0,"price":4.5E0})"},
        {R"({"Weight":2,"price":-3})", T::weight, R"({"weight":2E0,"price":0E0})"},
        {R"({"Weight":"heavy"})", T::weight, R"({"weight":0E0,"price":0E0})"},
        {R"({"Weight":"1e400"})", T::weight, R"({"weight":0E0,"price":0E0})"},
        {R"({"weight":2})", T::noop, "{}"},
        {R"({"Status":"Approved"})", T::noop, "{}"},
        // hosted payment QR
        {R"({"HOSTED_PAYMENT_QR":{"url":"  https://pay.example.com/p/1 ","gateway":" Acme ","currency":"nzd"}})",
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
        const DisplayAction action = classifyEvent(json::parse(c.event).as_object());
        EXPECT_EQ(displayActionTypeName(action.type), displayActionTypeName(c.type));
        EXPECT_EQ(json::serialize(action.payload), c.payload);
        EXPECT_EQ(action.clearsPaymentState, c.type == T::ordersUpdate);
    }
}

TEST(ParseAmountTest, LenientNonNegative)
{
    struct AmountCase
    {
        const char *json; // "" means no value at all
        double expected;
    };
    const std::vector<AmountCase> cases = {
        {"", 0},         {"null", 0},        {"2", 2},        {"2.5", 2.5},     {"\" 3.75\\n\"", 3.75},
        {"\"1e2\"", 100}, {"\"-1\"", 0},     {"-0.5", 0},     {"\"abc\"", 0},   {"\"\"", 0},
        {"true", 0},     {"\"NaN\"", 0},     {"\"Infinity\"", 0}, {"[1]", 0},   {"{}", 0},
    };
    for (const AmountCase &c : cases) {
        SCOPED_TRACE(c.json);
        if (*c.json == '\0') {
            EXPECT_EQ(parseAmount(nullptr), c.expected);
        } else {
            const json::value value = json::parse(c.json);
            EXPECT_EQ(parseAmount(&value), c.expected);
        }
    }
}

} // namespace
