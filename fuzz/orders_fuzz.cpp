// Ticket lines as the POS sends them: one line read on its own (with its derived amounts, its
// tile texts and a write-and-read-back that must give the same record), and a whole orders
// update applied to a started display state.
#include "fuzzdisplay.h"

#include "base/jsonparse.h"
#include "orders/combos.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "state/customerdisplayevent.h"
#include "viewmodel/linetile.h"


#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

void readOneLine(const boost::json::object &object)
{
    TicketObject line;
    try {
        line = TicketObject::fromJson(object);
    } catch (const TicketParseError &) {
        return;
    }
    line.discountRate();
    line.discountAmount();
    line.discountedTotal();
    line.isAutomaticFee();
    line.feeDescription();
    std::vector<TicketObject> lines{line};
    applyComboBatchPrices(lines);
    calculatePromoSummary(lines);
    const FontOverrides noOverrides;
    viewmodel::buildLineTile(line, shouldShowComboHeader(lines, 0), viewmodel::TextContext(1920, 1080, noOverrides));
    // What the display writes of a line it must read back as the same line.
    if (!(TicketObject::fromJson(line.toJson()) == line))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Read as the display reads a frame.
    std::error_code error;
    boost::json::value value = parseJson(std::string_view(reinterpret_cast<const char *>(data), size), error);
    if (error)
        return 0;
    if (value.is_object())
        readOneLine(value.get_object());

    // The same value as a whole update: a list of lines, or an event that already holds one.
    boost::json::object event;
    if (value.is_object() && value.get_object().contains("orders"))
        event = std::move(value.get_object());
    else
        event["orders"] = std::move(value);
    fuzzsupport::FreshDisplay display;
    try {
        customerDisplayEvent(display.state(), std::move(event));
        display.state().getTotalSum();
        display.state().getTax();
        display.state().wholeTotal();
        display.state().getTotalQuantity();
    } catch (const std::exception &) {
    }
    return 0;
}
