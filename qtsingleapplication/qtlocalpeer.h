#pragma once

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QString>

class InstanceLock;
class MessageFrame;
class QLocalServer;
class QLocalSocket;

// The channel between instances that share an id. The owner of the id holds the lock file and
// listens on a local server; any other instance is a client that can send it a text.
//
// Wire format, shared with the product's other single-instance peers: the server is named
// "qtsingleapp-<letters of the id, at most 6>-<hex qChecksum of the id>-<hex user/session id>",
// the lock file is that name plus "-lockfile" in the temporary directory, a message is a
// big-endian 32-bit length followed by that many UTF-8 bytes (MessageFrame), and the receiver
// answers "ack".
//
// The owner reads at most maxReadingConnections connections at once, each for at most
// connectionDeadlineMs, and holds no more than one frame for each.
class QtLocalPeer : public QObject
{
    Q_OBJECT

public:
    // A sender gives up when its time-out has passed since it began (5000 ms for a second start),
    // which is before its connection is taken here; the extra second covers a timer that fires a
    // little early and a GUI thread that was busy while the message came.
    static constexpr int connectionDeadlineMs = 6000;
    // A sender that speaks the protocol writes its whole message at once, so only a peer that
    // stalls is read for long; this many are plenty, and each costs a descriptor.
    static constexpr int maxReadingConnections = 16;

    explicit QtLocalPeer(const QString &appId, QObject *parent = nullptr);
    ~QtLocalPeer() override;

    // True when another process owns the id; the first call decides and claims it if free.
    bool isClient();
    bool sendMessage(const QString &message, int timeout);

    static QString serverNameFor(const QString &appId);

Q_SIGNALS:
    void messageReceived(const QString &message);

private Q_SLOTS:
    void receiveConnection();

private:
    void readMessage(QLocalSocket *socket, MessageFrame &frame);
    void dropConnection(QLocalSocket *socket);

    QString m_socketName;
    QScopedPointer<InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_reading; // oldest first
    bool m_decided = false;
    bool m_client = false;
};
