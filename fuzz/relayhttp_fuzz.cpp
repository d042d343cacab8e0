// One publishing request to the reference relay, read as it arrives over a connection (in
// pieces whose sizes the first byte picks) and, once complete, answered as the relay answers it.
#include "fuzzsupport.h"

#include "relay/httprequestreader.h"
#include "relay/httpserver.h"
#include "relay/relayserver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built on the first input, after the application object exists, and then shared by every
    // later input in the process.
    static RelayServer relay;
    if (size < 1)
        return 0;
    // The added one keeps the piece size between 1 and 64, so the loop below always moves on; a
    // first byte of 130 gives pieces of 3.
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    relayhttp::HttpRequestReader::Limits limits;
    limits.maxHeadBytes = 4096;
    limits.maxBodyBytes = 64 * 1024;
    relayhttp::HttpRequestReader reader(limits);
    using State = relayhttp::HttpRequestReader::State;
    // Feeding stops once the reader completes or fails, leaving any remaining bytes unread. The
    // last piece may be shorter: 7 bytes in pieces of 3 go in as 3, 3 and 1.
    for (qsizetype at = 0; at < input.size() && reader.state() != State::Complete && reader.state() != State::Failed;
         at += chunk)
        reader.feed(input.sliced(at, qMin(chunk, input.size() - at)));
    switch (reader.state()) {
    case State::Complete:
        if (reader.request().body.size() > limits.maxBodyBytes)
            std::abort();
        if (const relayhttp::HttpResponse response = relay.handleHttp(reader.request());
            response.status < 200 || response.status > 599)
            std::abort();
        break;
    case State::Failed:
        // A refusal must carry a client or server error status and a message.
        if (reader.errorStatus() < 400 || reader.errorStatus() > 599 || reader.errorMessage().isEmpty())
            std::abort();
        break;
    // Input that ends partway through a request is an ordinary outcome, with nothing to check.
    case State::ReadingHead:
    case State::ReadingBody:
        break;
    }
    return 0;
}
