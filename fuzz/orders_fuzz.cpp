// Ticket lines as the POS sends them: one line read on its own (with its derived amounts, its
// tile texts and a write-and-read-back that must give the same record), a whole orders
// update applied to a started display state, and an update read straight from its text, which
// must be what reading the parsed update gives, and read with its list in parts what it reads
// in one piece.
#include "fuzzdisplay.h"

#include "base/jsonparse.h"
#include "orders/combos.h"
#include "orders/promosummary.h"
#include "orders/ticketobject.h"
#include "base/textform.h"
#include "state/customerdisplayevent.h"
#include "state/displayaction.h"
#include "viewmodel/linetile.h"


#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <variant>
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

// Two readings of an update agree: the same amounts, and lines that are equal or, where a
// real is not a number (never equal to itself), write the same.
bool sameUpdate(const action::OrdersUpdate &a, const action::OrdersUpdate &b)
{
    if (a.lines.size() != b.lines.size() || a.discount != b.discount || a.surcharge != b.surcharge
        || a.gratuity != b.gratuity)
        return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        if (!(a.lines[i] == b.lines[i])
            && textform::textForm(a.lines[i].toJson()) != textform::textForm(b.lines[i].toJson()))
            return false;
    }
    return true;
}

// What the display reads straight from the text of an orders update must be what it reads from
// the parsed update.
void readUpdateText(std::string_view text)
{
    const std::optional<DisplayAction> read = classifyOrdersText(text);
    if (!read)
        return;
    std::error_code error;
    const boost::json::value parsed = parseJson(text, error);
    if (error || !parsed.is_object())
        std::abort();
    DisplayAction ordinary;
    try {
        ordinary = classifyEvent(parsed.get_object());
    } catch (const std::exception &) {
        std::abort();
    }
    const auto *fast = std::get_if<action::OrdersUpdate>(&read->data);
    const auto *slow = std::get_if<action::OrdersUpdate>(&ordinary.data);
    if (!fast || !slow || !sameUpdate(*fast, *slow))
        std::abort();
}

// An update read with its list cut into parts, read at once, must be what it reads in one piece.
void readUpdateInParts(std::string_view text)
{
    const std::optional<OrdersEventText> whole = readOrdersEventText(text, 1);
    // On this thread: handing small parts to the pool would cost most of the run's time.
    const std::optional<OrdersEventText> inParts = readOrdersEventText(text, 3, nullptr, false);
    if (whole.has_value() != inParts.has_value())
        std::abort();
    if (!whole)
        return;
    if (whole->lines.size() != inParts->lines.size() || whole->others != inParts->others)
        std::abort();
    for (std::size_t i = 0; i < whole->lines.size(); ++i) {
        if (!(whole->lines[i] == inParts->lines[i])
            && textform::textForm(whole->lines[i].toJson()) != textform::textForm(inParts->lines[i].toJson()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    readUpdateText(text);
    readUpdateInParts(text);

    // Read as the display reads a frame.
    std::error_code error;
    boost::json::value value = parseJson(text, error);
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
