#pragma once

#include "httprequest.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP server on the loopback interface. Every complete request goes to the handler
// with its connection, which answers with respond() at once or later, or never.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, QTcpSocket *)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Writes one response and closes the connection once it is written.
    static void respond(QTcpSocket *socket, int status, const QByteArray &body = QByteArray(),
                        const QList<QPair<QByteArray, QByteArray>> &headers = {});

signals:
    void connectionClosed();

private:
    void onNewConnection();

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    Handler m_handler;
};
