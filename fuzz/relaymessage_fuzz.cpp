// One text message a WebSocket client sends the reference relay, read as the relay reads it,
// with the channel name it names checked as a subscription checks it.
#include "relay/relayprotocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Kind = relayprotocol::ClientMessage::Kind;
    const relayprotocol::ClientMessage message =
        relayprotocol::readClientMessage(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if ((message.kind == Kind::Invalid) == message.error.isEmpty())
        std::abort(); // every refusal has a reason, and only refusals have one
    if (message.kind == Kind::Subscribe || message.kind == Kind::Unsubscribe) {
        relayprotocol::isValidChannelName(message.channel);
        relayprotocol::needsAuthorisation(message.channel);
    }
    return 0;
}
