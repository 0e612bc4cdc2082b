#include "qtlocalpeer.h"

#include "instancelock.h"
#include "messageframe.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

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
{
    m_dropInterval.setSingleShot(true);
    // The count's "last 10 s" are 10 s, not up to 5 % less as with a coarse timer.
    m_dropInterval.setTimerType(Qt::PreciseTimer);
    m_dropInterval.setInterval(dropLogIntervalMs);
    connect(&m_dropInterval, &QTimer::timeout, this, &QtLocalPeer::writeDropCount);
}

QtLocalPeer::~QtLocalPeer()
{
    writeDropCount();
}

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
    const QByteArray payload = message.toUtf8();
    if (quint32(payload.size()) > MessageFrame::maxPayloadSize)
        return false; // the owner would refuse it

    // Every wait below takes what is left of the one time-out, so that a stopped or hung owner
    // holds a second start for that long at most.
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] {
        return int(deadline.remainingTime());
    };

    QLocalSocket socket;
    bool connected = false;
    for (int attempt = 0; attempt < connectAttempts && !connected; ++attempt) {
        socket.connectToServer(m_socketName);
        const bool last = attempt + 1 == connectAttempts;
        // The first attempt leaves half of the time for the retry.
        connected
            = socket.waitForConnected(last || deadline.isForever() ? remaining() : remaining() / 2);
        if (!connected && !last) {
            if (deadline.hasExpired())
                break;
            QThread::msleep(ulong(deadline.isForever()
                                      ? connectRetryPauseMs
                                      : std::min(connectRetryPauseMs, remaining())));
        }
    }
    if (!connected)
        return false;

    socket.write(MessageFrame::encode(payload));
    bool delivered = socket.waitForBytesWritten(remaining());
    if (delivered) {
        while (socket.bytesAvailable() < ackLength && !deadline.hasExpired()
               && socket.waitForReadyRead(remaining())) { }
        delivered = socket.read(ackLength) == QByteArray(ackText, ackLength);
    }
    socket.disconnectFromServer();
    return delivered;
}

void QtLocalPeer::receiveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_reading.size() >= maxReadingConnections) {
            // The longest held goes rather than the newcomer: a real second start writes its
            // message at once, so it is served even while stalled peers fill every place.
            if (dropLineWritten())
                qWarning() << "QtSingleApplication: connection dropped unfinished, a newer one "
                              "takes its place among"
                           << maxReadingConnections << "being read";
            dropConnection(m_reading.first());
        }
        m_reading.append(socket);
        // One frame at most is ever held for a connection, in this buffer or in the frame.
        socket->setReadBufferSize(MessageFrame::headerSize + MessageFrame::maxPayloadSize);
        auto frame = std::make_shared<MessageFrame>();
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket, frame] {
            if (frame->state() == MessageFrame::Incomplete && dropLineWritten())
                qWarning() << "QtSingleApplication: connection dropped, no whole message within"
                           << connectionDeadlineMs << "ms," << frame->heldSize() << "bytes came";
            dropConnection(socket);
        });
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, frame] { readMessage(socket, *frame); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_reading.removeOne(socket);
            socket->deleteLater();
        });
        deadline->start(connectionDeadlineMs);
        if (socket->bytesAvailable() > 0)
            readMessage(socket, *frame);
    }
}

void QtLocalPeer::dropConnection(QLocalSocket *socket)
{
    m_reading.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}

bool QtLocalPeer::dropLineWritten()
{
    if (!m_dropInterval.isActive()) {
        m_dropLines = 0;
        m_dropInterval.start();
    }
    if (m_dropLines < dropLinesPerInterval) {
        ++m_dropLines;
        return true;
    }
    ++m_dropsCounted;
    return false;
}

void QtLocalPeer::writeDropCount()
{
    if (m_dropsCounted == 0)
        return;
    qWarning() << "QtSingleApplication:" << m_dropsCounted << "more connections dropped in the last"
               << dropLogIntervalMs / 1000 << "s";
    m_dropsCounted = 0;
}

void QtLocalPeer::readMessage(QLocalSocket *socket, MessageFrame &frame)
{
    if (frame.state() != MessageFrame::Incomplete)
        return; // answered or refused already
    // Only what the frame still needs is taken.
    while (frame.state() == MessageFrame::Incomplete && socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(frame.bytesNeeded());
        if (bytes.isEmpty())
            break;
        frame.feed(bytes.constData(), bytes.size());
    }
    switch (frame.state()) {
    case MessageFrame::Incomplete:
        return;
    case MessageFrame::TooLarge:
        if (dropLineWritten())
            qWarning() << "QtSingleApplication: message refused, it announces"
                       << frame.announcedSize() << "bytes, more than"
                       << MessageFrame::maxPayloadSize;
        dropConnection(socket);
        return;
    case MessageFrame::Complete:
        break;
    }
    m_reading.removeOne(socket);
    socket->write(ackText, ackLength);
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(QString::fromUtf8(frame.payload()));
}
