#include "desktop/singleinstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

namespace {

// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;
constexpr int kRequestTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(lockName));
}

QString SingleInstance::serverName() const
{
    // A name rather than a path: Windows pipes take no paths, and Unix socket paths are short.
    const QByteArray hash = QCryptographicHash::hash(QDir(m_folder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("CustomerDisplay-") + QString::fromLatin1(hash.toHex().left(16));
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: a display runs for weeks. A lock whose process is gone is still
    // taken over, because QLockFile checks that process.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Claim::AlreadyRunning;
        qInfo().noquote() << "cannot make the instance lock" << lockPath() << "(error" << int(m_lock->error())
                          << "): running without it";
        return Claim::NoLock;
    }
    listen();
    return Claim::First;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    if (m_server->listen(serverName()))
        return;
    // A socket file left by a display that was killed; we hold the lock, so it is not in use.
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName()))
        qInfo().noquote() << "a second start cannot reach this display:" << m_server->errorString();
}

void SingleInstance::readRequest()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            const qsizetype lineEnd = socket->peek(kMaxRequest).indexOf('\n');
            if (lineEnd < 0) {
                if (socket->bytesAvailable() >= kMaxRequest) {
                    qInfo().noquote() << "ignored a request from another start: too long";
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->read(lineEnd + 1);
            if (line == showMessage)
                emit showRequested();
            else
                qInfo().noquote() << "ignored a request from another start:" << line.trimmed().left(32);
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::release()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

bool SingleInstance::askRunningToShow(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showMessage);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}
