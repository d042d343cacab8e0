/*
 * Parses one HTTP request from chunks of any size and refuses whatever it does not fully
 * understand. Bytes gather in a buffer until the blank line that ends the head; the head is then
 * parsed in one go, and what follows goes into the body until the declared length is reached. A
 * failure records a status and a message for the caller to answer with, and is final, as is
 * completion: later calls to feed change nothing. One reader therefore serves one request.
 */
#include "relay/httprequestreader.h"

#include <algorithm>

namespace relayhttp {

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strips only spaces and tabs, the blanks HTTP allows around a value, so that other control
// characters stay in place and get refused by parseHead.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView lowerCaseName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return value;
    }
    return {};
}

HttpRequestReader::HttpRequestReader(Limits limits) : m_limits(limits) {}

// Returns the Failed state so that callers can fail and return in one statement. The limits and
// lengths already stored stay as they are, and the connection uses them to decide how much body is
// still to come.
HttpRequestReader::State HttpRequestReader::fail(int status, const QString &message)
{
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorMessage = message;
    return m_state;
}

HttpRequestReader::State HttpRequestReader::feed(QByteArrayView data)
{
    QByteArray rest; // body bytes that came along with the head
    if (m_state == State::ReadingHead) {
        const qsizetype scanFrom = m_buffer.size();
        m_buffer.append(data);
        // The search steps back three bytes because the terminator may be split between chunks:
        // with "\r\n\r" already buffered and "\n" arriving, it starts at the old "\r". Older bytes
        // need no second look.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n", qMax<qsizetype>(scanFrom - 3, 0));
        // A bare CR or LF in the head is garbage or a smuggling attempt; say so at once instead
        // of waiting for a blank line that may never come. The body may hold anything.
        const qsizetype scanTo = end < 0 ? m_buffer.size() : end + 4;
        // Starting one byte back checks a CR that ended the previous chunk against the byte that
        // follows it now. A CR that is still last in the buffer is left for the next call.
        for (qsizetype i = qMax<qsizetype>(scanFrom - 1, 0); i < scanTo; ++i) {
            const char c = m_buffer.at(i);
            if (c == '\n' && (i == 0 || m_buffer.at(i - 1) != '\r'))
                return fail(400, QStringLiteral("lines must end with CR LF"));
            if (c == '\r' && i + 1 < m_buffer.size() && m_buffer.at(i + 1) != '\n')
                return fail(400, QStringLiteral("lines must end with CR LF"));
        }
        if (end < 0) {
            if (m_buffer.size() > m_limits.maxHeadBytes)
                return fail(431, QStringLiteral("request head exceeds %1 bytes").arg(m_limits.maxHeadBytes));
            return m_state;
        }
        // The blank line counts towards the limit: with the default of 16384, a head of exactly
        // 16384 bytes passes and one of 16385 fails.
        if (end + 4 > m_limits.maxHeadBytes)
            return fail(431, QStringLiteral("request head exceeds %1 bytes").arg(m_limits.maxHeadBytes));
        // A copy, because data is pointed at these bytes after m_buffer is cleared. The count is
        // set before parsing so that a refused head still reports the body bytes that came with
        // it.
        rest = m_buffer.mid(end + 4);
        m_bodyBytesReceived = rest.size();
        if (parseHead(QByteArrayView(m_buffer).first(end)) == State::Failed)
            return m_state;
        m_buffer.clear();
        m_state = State::ReadingBody;
        m_bodyBytesReceived = 0;
        // The body grows as it arrives: a client that announces 8 MiB and sends nothing holds nothing.
        data = rest;
    }
    // Not an else: the bytes after the head are handled in the same call, and a request with
    // length 0 completes here without waiting for more data.
    if (m_state == State::ReadingBody) {
        // Takes no more than the body still lacks, so with 10 declared, 8 stored and 5 arriving, 2
        // are kept and 3 dropped.
        const qsizetype take = qMin(m_contentLength - m_request.body.size(), data.size());
        m_request.body.append(data.first(take));
        m_bodyBytesReceived = m_request.body.size();
        if (m_request.body.size() == m_contentLength)
            m_state = State::Complete;
    }
    return m_state;
}

bool HttpRequestReader::parseRequestLine(QByteArrayView line)
{
    // Splitting at the first and last space puts any extra space inside the target, where the
    // character check below refuses it. Having no space, a leading one or just one is malformed.
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace == firstSpace) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method) || target.isEmpty()) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    if (target.front() != '/') {
        fail(400, QStringLiteral("the request target must be an absolute path"));
        return false;
    }
    for (const char c : target) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, the second catches them.
        if (c <= ' ' || c >= 0x7f || c == '#') {
            fail(400, QStringLiteral("invalid character in the request target"));
            return false;
        }
    }
    // The size test comes first, so the indexed reads stay in range. HTTP/2.0 has the right shape
    // and gets 505, while HTTP/1.10 is malformed and gets 400.
    const bool versionShaped = version.size() == 8 && version.startsWith("HTTP/") && isDigit(version[5])
        && version[6] == '.' && isDigit(version[7]);
    if (!versionShaped) {
        fail(400, QStringLiteral("malformed request line"));
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        fail(505, QStringLiteral("only HTTP/1.1 and HTTP/1.0 are supported"));
        return false;
    }
    m_request.method = method.toByteArray();
    m_request.version = version.toByteArray();
    const qsizetype question = target.indexOf('?');
    m_request.path = (question < 0 ? target : target.first(question)).toByteArray();
    m_request.query = question < 0 ? QByteArray() : target.sliced(question + 1).toByteArray();
    return true;
}

HttpRequestReader::State HttpRequestReader::parseHead(QByteArrayView head)
{
    qsizetype lineEnd = head.indexOf("\r\n");
    if (!parseRequestLine(lineEnd < 0 ? head : head.first(lineEnd)))
        return m_state;

    QByteArray contentLength;
    bool sawContentLength = false;
    int hostCount = 0;
    // The head arrives without its final blank line, so the last header has no CR LF after it;
    // lineEnd then turns negative and ends the loop.
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 2;
        lineEnd = head.indexOf("\r\n", start);
        const QByteArrayView line = lineEnd < 0 ? head.sliced(start) : head.sliced(start, lineEnd - start);
        if (line.isEmpty() || line.front() == ' ' || line.front() == '\t')
            return fail(400, QStringLiteral("folded header lines are not accepted"));
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(400, QStringLiteral("malformed header line"));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && u != '\t') || u == 0x7f)
                return fail(400, QStringLiteral("control character in a header value"));
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        if (name == "content-length") {
            // Repeats with the same text are tolerated; differing ones would leave the body's end
            // ambiguous.
            if (sawContentLength && value != contentLength)
                return fail(400, QStringLiteral("conflicting Content-Length headers"));
            sawContentLength = true;
            contentLength = value.toByteArray();
        } else if (name == "host") {
            ++hostCount;
        }
        m_request.headers.append({name, value.toByteArray()});
    }

    if (m_request.version == "HTTP/1.1" && hostCount != 1)
        return fail(400, QStringLiteral("an HTTP/1.1 request needs exactly one Host header"));
    // Tested before the length rules, so a chunked POST hears 501 rather than 411.
    if (!m_request.header("transfer-encoding").isEmpty())
        return fail(501, QStringLiteral("Transfer-Encoding is not supported; send a Content-Length"));
    if (const QByteArray expect = m_request.header("expect"); !expect.isEmpty()) {
        if (expect.toLower() != "100-continue")
            return fail(417, QStringLiteral("only Expect: 100-continue is supported"));
        m_expectsContinue = true;
    }
    if (!sawContentLength) {
        if (m_request.method == "POST" || m_request.method == "PUT")
            return fail(411, QStringLiteral("a Content-Length header is required"));
        m_contentLength = 0;
        return m_state;
    }
    if (contentLength.isEmpty() || !std::all_of(contentLength.begin(), contentLength.end(), isDigit))
        return fail(400, QStringLiteral("Content-Length must be a decimal number"));
    // Up to 15 digits fit a 64-bit integer, so the conversion below cannot overflow. The test
    // counts digits, leading zeros included.
    if (contentLength.size() > 15) {
        m_contentLength = -1;
        return fail(413, QStringLiteral("body exceeds %1 bytes").arg(m_limits.maxBodyBytes));
    }
    m_contentLength = contentLength.toLongLong();
    // The refused length stays stored so that the connection can work out how much body is left to
    // drain.
    if (m_contentLength > m_limits.maxBodyBytes)
        return fail(413, QStringLiteral("body exceeds %1 bytes").arg(m_limits.maxBodyBytes));
    return m_state;
}

} // namespace relayhttp
