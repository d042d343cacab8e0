// One relay text frame through the display's message handling: decoded the way the channel
// decodes it, protocol traffic set aside, an event applied to a started display state.
#include "fuzzdisplay.h"

#include "state/customerdisplayevent.h"

#include <boost/json/parse.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    boost::json::error_code error;
    boost::json::value value =
        boost::json::parse(std::string_view(reinterpret_cast<const char *>(data), size), error);
    if (error || !value.is_object() || value.get_object().contains("event"))
        return 0;
    fuzzsupport::FreshDisplay display;
    try {
        customerDisplayEvent(display.state(), std::move(value.get_object()));
        // What the screen asks for next.
        display.state().getTotalSum();
        display.state().getTax();
        display.state().wholeTotal();
        display.state().getTotalQuantity();
    } catch (const std::exception &) {
        // Refused events are logged and dropped by the channel; only crashes matter here.
    }
    return 0;
}
