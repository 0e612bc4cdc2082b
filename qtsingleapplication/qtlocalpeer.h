#pragma once

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QTimer>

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
    // A flood of connections must not flood the log: of the connections dropped in an interval
    // that begins with the first of them, this many get their line; one line at the interval's
    // end counts the rest.
    static constexpr int dropLinesPerInterval = 5;
    static constexpr int dropLogIntervalMs = 10000;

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
    // Whether the line of a connection being dropped is written; otherwise it is counted.
    bool dropLineWritten();
    void writeDropCount();

    QString m_socketName;
    QScopedPointer<InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_reading; // oldest first
    QTimer m_dropInterval;
    int m_dropLines = 0; // written in the current interval
    int m_dropsCounted = 0; // dropped in it without a line
    bool m_decided = false;
    bool m_client = false;
};
