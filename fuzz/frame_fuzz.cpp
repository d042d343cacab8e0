// One relay text frame through the display's message handling: decoded the way the channel
// decodes it (one decoder for every input, its memory kept from frame to frame, and what it
// reads checked against a fresh parse), protocol traffic set aside, an event applied to a
// started display state.
#include "fuzzdisplay.h"

#include "base/jsonparse.h"
#include "link/framedecoder.h"
#include "state/customerdisplayevent.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static FrameDecoder frames;
    // The socket hands over text: bytes that are not UTF-8 have been replaced by then.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray utf8 = text.toUtf8();
    std::error_code error;
    const boost::json::value alone = parseJson(std::string_view(utf8.constData(), std::size_t(utf8.size())), error);
    const boost::json::object *object = nullptr;
    try {
        object = &frames.decode(text);
    } catch (const std::exception &) {
    }
    // A frame reads as its own text says, whatever came before it.
    if ((object != nullptr) != (!error && alone.is_object()) || (object && boost::json::value(*object) != alone))
        std::abort();
    if (object && !object->contains("event")) {
        fuzzsupport::FreshDisplay display;
        try {
            customerDisplayEvent(display.state(), *object);
            // What the screen asks for next.
            display.state().getTotalSum();
            display.state().getTax();
            display.state().wholeTotal();
            display.state().getTotalQuantity();
        } catch (const std::exception &) {
            // Refused events are logged and dropped by the channel; only crashes matter here.
        }
    }
    frames.release();
    return 0;
}
