// Payment and QR payloads: the first byte picks the event key, the rest is the JSON value under
// it. The event is classified, applied to a started display state, and the payment screen's
// texts and the state's written form are made from the result.
#include "fuzzdisplay.h"

#include "base/jsonparse.h"
#include "state/customerdisplayevent.h"
#include "state/displayaction.h"
#include "state/displaystatejson.h"
#include "state/paymentinputs.h"


#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>

namespace {

constexpr std::array<std::string_view, 8> Keys = {
    "HOSTED_PAYMENT_QR", "PAY_IT_NOW_QR",  "STRIPE_QR",           "status",
    "alert",             "HOSTED_PAYMENT_QR_CLOSE", "STRIPE_QR_CLOSE", "PAY_IT_NOW_QR_CLOSE",
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::error_code error;
    boost::json::value value = parseJson(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1), error);
    if (error)
        return 0;
    boost::json::object event;
    event[Keys[data[0] % Keys.size()]] = std::move(value);
    // Payment events carry a message and a type beside the status.
    if (data[0] & 0x80) {
        event["message"] = "Insert card";
        event["type"] = "Card";
    }
    fuzzsupport::FreshDisplay display;
    try {
        classifyEvent(event);
        customerDisplayEvent(display.state(), event);
    } catch (const std::exception &) {
        return 0;
    }
    viewmodel::buildPaymentScreen(paymentInputs(display.state()), 1280);
    displayStateToJson(display.state());
    return 0;
}
