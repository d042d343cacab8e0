#pragma once
// A strict, bounded reader of one HTTP/1.1 request with a Content-Length body, fed with bytes
// as they arrive from a socket.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace relayhttp {

struct HttpRequest
{
    QByteArray method;
    QByteArray path;  // the target before '?', still percent-encoded
    QByteArray query; // the target after '?', without it
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    QByteArray body;

    // The value of the first header called `lowerCaseName`, or an empty array.
    QByteArray header(QByteArrayView lowerCaseName) const;
};

class HttpRequestReader
{
public:
    struct Limits
    {
        qsizetype maxHeadBytes = 16 * 1024; // request line and headers, blank line included
        qsizetype maxBodyBytes = 8 * 1024 * 1024;
    };

    enum class State { ReadingHead, ReadingBody, Complete, Failed };

    explicit HttpRequestReader(Limits limits);
    HttpRequestReader() : HttpRequestReader(Limits{}) {}

    // Consumes `data`; bytes after a complete request are ignored. Returns the new state.
    State feed(QByteArrayView data);

    State state() const { return m_state; }
    const HttpRequest &request() const { return m_request; }
    // True once the head is read and the client waits for "100 Continue" before the body.
    bool expectsContinue() const { return m_expectsContinue; }
    // For Failed: the status to answer with and one line saying why.
    int errorStatus() const { return m_errorStatus; }
    QString errorMessage() const { return m_errorMessage; }
    // The declared body length, once the head is read (-1 when too large to say).
    qsizetype contentLength() const { return m_contentLength; }
    // Body bytes received so far, also those that came along with a head that was refused.
    qsizetype bodyBytesReceived() const { return m_bodyBytesReceived; }

private:
    State fail(int status, const QString &message);
    State parseHead(QByteArrayView head);
    bool parseRequestLine(QByteArrayView line);

    Limits m_limits;
    State m_state = State::ReadingHead;
    QByteArray m_buffer;
    HttpRequest m_request;
    qsizetype m_contentLength = 0;
    qsizetype m_bodyBytesReceived = 0;
    bool m_expectsContinue = false;
    int m_errorStatus = 0;
    QString m_errorMessage;
};

} // namespace relayhttp
