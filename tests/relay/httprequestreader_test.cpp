/*
 * Feeds raw bytes to HttpRequestReader and checks the state it reports, the request it has taken
 * apart and the status it gives on failure. A reader moves from the head to the body and ends as
 * complete or failed, and it keeps its position between calls to feed. The tests vary how the
 * bytes are split, where the limits lie and which malformed heads are refused.
 */
#include "relay/httprequestreader.h"

#include <gtest/gtest.h>

#include <vector>

using relayhttp::HttpRequest;
using relayhttp::HttpRequestReader;

namespace {

// Feeds `data` in pieces of `chunk` bytes (0: all at once).
HttpRequestReader::State feedInChunks(HttpRequestReader &reader, const QByteArray &data, qsizetype chunk)
{
    // Has to be handled apart, since a step of 0 would keep the loop below from advancing.
    if (chunk == 0)
        return reader.feed(data);
    HttpRequestReader::State state = reader.state();
    // Goes on feeding after the request is complete, so the state returned also shows that later
    // bytes do not disturb a finished request. The last piece may be shorter than the others.
    for (qsizetype at = 0; at < data.size(); at += chunk)
        state = reader.feed(QByteArrayView(data).sliced(at, qMin(chunk, data.size() - at)));
    return state;
}

TEST(HttpRequestReader, ReadsTheSameRequestHoweverItArrives)
{
    // The JSON text has 13 bytes and the line end after it makes 15, the announced length. The
    // blanks around the header values vary, and a second request follows directly.
    const QByteArray request = "POST /channels/123/events?x=1 HTTP/1.1\r\nHost: 127.0.0.1:6002\r\n"
                               "content-type:application/json \r\nContent-Length:  15\r\n\r\n"
                               "{\"orders\":[]}\r\nGET / HTTP/1.1\r\n\r\n";
    // Pieces of 1 byte split every line end and the blank line that closes the head, so the reader
    // must recognize them across calls.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(64)}) {
        SCOPED_TRACE(chunk);
        HttpRequestReader reader;
        ASSERT_EQ(feedInChunks(reader, request, chunk), HttpRequestReader::State::Complete) << reader.errorMessage().toStdString();
        const HttpRequest &r = reader.request();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/channels/123/events");
        EXPECT_EQ(r.query, "x=1");
        EXPECT_EQ(r.version, "HTTP/1.1");
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_EQ(r.header("host"), "127.0.0.1:6002");
        // Exactly the announced length; what follows belongs to no one.
        EXPECT_EQ(r.body, "{\"orders\":[]}\r\n");
    }
}

TEST(HttpRequestReader, WaitsForTheWholeBodyAndKeepsItsBounds)
{
    // With 64 bytes for the head, the row with 50 x's has 16 + 6 + 50 + 4 = 76 and gets 431. Heads
    // in the other rows must stay within 64, or they would fail for their size and not for the
    // fault they show. The body limit applies to the announced length: 5 is refused with 413
    // before any body byte arrives.
    HttpRequestReader::Limits limits;
    limits.maxHeadBytes = 64;
    limits.maxBodyBytes = 4;
    struct Case
    {
        const char *name;
        QByteArray data;
        HttpRequestReader::State state;
        int status;
    };
    const std::vector<Case> cases = {
        {"head not finished", "GET / HTTP/1.1\r\nHost: x\r\n", HttpRequestReader::State::ReadingHead, 0},
        {"body not finished", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n{}", HttpRequestReader::State::ReadingBody, 0},
        {"body at the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n{ }\n", HttpRequestReader::State::Complete, 0},
        {"body over the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n", HttpRequestReader::State::Failed, 413},
        {"head over the limit without end", "GET / HTTP/1.1\r\nHost: " + QByteArray(60, 'x'), HttpRequestReader::State::Failed, 431},
        {"head over the limit with end", "GET / HTTP/1.1\r\nHost: " + QByteArray(50, 'x') + "\r\n\r\n", HttpRequestReader::State::Failed, 431},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", HttpRequestReader::State::Complete, 0},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"lone CR", "GET / HTTP/1.1\rHost: x\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"control character in a value", "GET / HTTP/1.1\r\nHost: x\x01y\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"other expectation", "POST / HTTP/1.1\r\nHost: x\r\nExpect: x\r\nContent-Length: 2\r\n\r\n", HttpRequestReader::State::Failed, 417},
        {"two spaces in request line", "GET  / HTTP/1.1\r\nHost: x\r\n\r\n", HttpRequestReader::State::Failed, 400},
        {"lower-case version", "GET / http/1.1\r\nHost: x\r\n\r\n", HttpRequestReader::State::Failed, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each row, since the state of the previous one would carry over.
        HttpRequestReader reader(limits);
        EXPECT_EQ(reader.feed(c.data), c.state);
        EXPECT_EQ(reader.errorStatus(), c.status) << reader.errorMessage().toStdString();
        if (c.state == HttpRequestReader::State::Failed) {
            EXPECT_FALSE(reader.errorMessage().isEmpty());
        }
    }
}

// The expectation is matched without regard to case and can be queried while the body is still
// awaited, when an interim answer is of use. The same reader then takes the body and completes.
TEST(HttpRequestReader, ReportsAnExpectedContinue)
{
    HttpRequestReader reader;
    ASSERT_EQ(reader.feed("POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n"),
              HttpRequestReader::State::ReadingBody);
    EXPECT_TRUE(reader.expectsContinue());
    EXPECT_EQ(reader.feed("{}"), HttpRequestReader::State::Complete);
}

} // namespace
