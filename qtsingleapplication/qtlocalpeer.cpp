#include "qtlocalpeer.h"

#include "instancelock.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

namespace {

const char ackText[] = "ack";
constexpr int ackLength = 3;
constexpr int connectAttempts = 2;
constexpr int connectRetryPauseMs = 250;

} // namespace

QString QtLocalPeer::serverNameFor(const QString &appId)
{
    QString prefix;
    for (const QChar c : appId) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            prefix.append(c);
    }
    prefix.truncate(6);
    const QByteArray idBytes = appId.toUtf8();
    const quint16 checksum = qChecksum(idBytes.constData(), static_cast<uint>(idBytes.size()));
    return QStringLiteral("qtsingleapp-") + prefix + QLatin1Char('-')
        + QString::number(checksum, 16) + QLatin1Char('-') + InstanceLock::scopeSuffix();
}

QtLocalPeer::QtLocalPeer(const QString &appId, QObject *parent)
    : QObject(parent)
    , m_socketName(serverNameFor(appId))
    , m_lock(new InstanceLock(
          QDir::temp().absoluteFilePath(m_socketName + QStringLiteral("-lockfile"))))
{ }

QtLocalPeer::~QtLocalPeer() = default;

bool QtLocalPeer::isClient()
{
    if (m_decided)
        return m_client;
    m_decided = true;

    if (!m_lock->tryLock()) {
        m_client = true;
        return true;
    }

    m_server = new QLocalServer(this);
    bool listening = m_server->listen(m_socketName);
    if (!listening && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // A socket file left by an owner that died; we hold the lock, so it is stale.
        QLocalServer::removeServer(m_socketName);
        listening = m_server->listen(m_socketName);
    }
    if (!listening)
        qWarning() << "QtSingleApplication: cannot listen on" << m_socketName
                   << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection);
    m_client = false;
    return false;
}

bool QtLocalPeer::sendMessage(const QString &message, int timeout)
{
    if (!isClient())
        return false;

    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < connectAttempts && !connected; ++attempt) {
        socket.connectToServer(m_socketName);
        connected = socket.waitForConnected(timeout / 2);
        if (!connected && attempt + 1 < connectAttempts)
            QThread::msleep(connectRetryPauseMs);
    }
    if (!connected)
        return false;

    const QByteArray payload = message.toUtf8();
    QByteArray frame;
    {
        QDataStream stream(&frame, QIODevice::WriteOnly);
        stream.writeBytes(payload.constData(), static_cast<uint>(payload.size()));
    }
    socket.write(frame);
    bool delivered = socket.waitForBytesWritten(timeout);
    if (delivered) {
        while (socket.bytesAvailable() < ackLength && socket.waitForReadyRead(timeout)) { }
        delivered = socket.read(ackLength) == QByteArray(ackText, ackLength);
    }
    socket.disconnectFromServer();
    return delivered;
}

void QtLocalPeer::receiveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void QtLocalPeer::readMessage(QLocalSocket *socket)
{
    // One message per connection: a length, then that many bytes. Wait until all of it is
    // there; a sender that never completes its frame only costs us its socket.
    if (socket->property("qrv_done").toBool())
        return;
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32)))
        return;
    const QByteArray header = socket->peek(sizeof(quint32));
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint32)) + length)
        return;
    socket->read(sizeof(quint32));
    const QByteArray payload = socket->read(length);
    socket->setProperty("qrv_done", true);
    socket->write(ackText, ackLength);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(payload));
}
