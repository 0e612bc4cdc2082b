#include "testhttpserver.h"

#include "telemetrybatchcheck.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int streamPiece = 64 * 1024;
// What a streamed reply leaves unsent in its socket at most.
constexpr qint64 streamQueued = 1024 * 1024;

} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    m_server.setHandler(
        [this](const HttpRequest &request, QTcpSocket *socket) { handle(request, socket); });
    connect(&m_server, &LoopbackHttpServer::connectionClosed, this, [this] { ++m_closed; });
    if (!m_server.listen())
        qFatal("TestHttpServer: cannot listen on 127.0.0.1");
}

TestHttpServer::Reply TestHttpServer::streamed(qint64 size, Framing framing, bool endless)
{
    Reply reply;
    reply.streamed = size;
    reply.framing = framing;
    reply.endless = endless;
    return reply;
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path);
}

void TestHttpServer::handle(const HttpRequest &request, QTcpSocket *socket)
{
    m_requests.append(request);
    if (m_holding) {
        m_held.append(socket);
    } else if (m_answerDelayMs > 0) {
        const QPointer<QTcpSocket> open = socket;
        QTimer::singleShot(m_answerDelayMs, this, [this, request, open] {
            if (open)
                answer(request, open);
        });
    } else {
        answer(request, socket);
    }
    emit requestReceived();
}

void TestHttpServer::answer(const HttpRequest &request, QTcpSocket *socket)
{
    if (m_replies.contains(request.path())) {
        const Reply reply = m_replies.value(request.path());
        if (reply.answer) {
            m_statuses.append(reply.status);
            if (reply.streamed > 0)
                stream(socket, reply);
            else
                LoopbackHttpServer::respond(socket, reply.status, reply.body, reply.headers);
        }
    } else if (!m_key.isEmpty()) {
        const TelemetryBatchCheck::Result result = TelemetryBatchCheck(m_key).check(request);
        m_statuses.append(result.status);
        LoopbackHttpServer::respond(socket, result.status);
    } else {
        m_statuses.append(200);
        LoopbackHttpServer::respond(socket, 200);
    }
}

int TestHttpServer::answerHeld(int status, const QByteArray &body)
{
    int answered = 0;
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_held)) {
        if (socket) {
            m_statuses.append(status);
            LoopbackHttpServer::respond(socket, status, body);
            ++answered;
        }
    }
    m_held.clear();
    return answered;
}

void TestHttpServer::stream(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    if (reply.framing == ContentLength)
        head += "Content-Length: " + QByteArray::number(reply.streamed) + "\r\n";
    else if (reply.framing == Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    if (reply.framing == Chunked && !reply.chunks.isEmpty()) {
        QByteArray chunks;
        for (const int size : reply.chunks) {
            chunks += QByteArray::number(size, 16) + "\r\n" + QByteArray(size, '\0') + "\r\n";
            m_streamedBytes += size;
        }
        socket->write(chunks);
        const QPointer<QTcpSocket> open = socket;
        QTimer::singleShot(reply.lastChunkPauseMs, this, [open] {
            if (!open)
                return;
            open->write("0\r\n\r\n");
            open->disconnectFromHost();
        });
        return;
    }

    auto remaining = std::make_shared<qint64>(reply.streamed);
    const auto pump = [this, socket, remaining, reply] {
        static const QByteArray zeros(streamPiece, '\0');
        if (*remaining < 0)
            return;
        while (*remaining > 0 && socket->bytesToWrite() < streamQueued) {
            const int size = int(std::min<qint64>(*remaining, streamPiece));
            if (reply.framing == Chunked)
                socket->write(QByteArray::number(size, 16) + "\r\n" + zeros.left(size) + "\r\n");
            else
                socket->write(zeros.left(size));
            *remaining -= size;
            m_streamedBytes += size;
        }
        if (*remaining > 0 || reply.endless)
            return;
        *remaining = -1; // finished once
        if (reply.framing == Chunked)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, pump);
    pump();
}
