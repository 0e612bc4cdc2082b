#include "basehttpapi.h"

#include "httpnetworkmanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace {

const int timeoutMs = 10000;
const int timeoutStatus = 638;
const qint64 readBufferSize = BaseHttpApi::maxReplySize + 1;

QVariant cookieHeader(const QMap<QByteArray, QByteArray> &cookies)
{
    QList<QNetworkCookie> list;
    for (auto it = cookies.cbegin(); it != cookies.cend(); ++it)
        list.append(QNetworkCookie(it.key(), it.value()));
    return QVariant::fromValue(list);
}

// Redirects are followed by the access manager's default policy.
void followRedirects(QNetworkRequest &request)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    request.setAttribute(QNetworkRequest::FollowRedirectsAttribute, true);
    QT_WARNING_POP
}

void setRawHeaders(QNetworkRequest &request, const QMap<QString, QString> &headers)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toLatin1(), it.value().toLatin1());
}

} // namespace

BaseHttpApi::BaseHttpApi(QObject *parent)
    : QObject(parent)
{
    timer.setInterval(timeoutMs);
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the time-out is 10 s, not about 10 s.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &BaseHttpApi::OnTimeout);
}

BaseHttpApi::~BaseHttpApi()
{
    abandonReply();
    timer.stop();
    networkManager = nullptr;
}

void BaseHttpApi::abandonReply()
{
    if (!reply)
        return;
    QNetworkReply *pending = reply;
    reply = nullptr;
    replyBody.clear();
    // Deleting an unfinished reply aborts it; whatever it still signals is no longer ours.
    pending->disconnect(this);
    pending->deleteLater();
}

void BaseHttpApi::setMethod(int value)
{
    method = value;
}

void BaseHttpApi::setHost(const QString &value)
{
    host = value;
}

void BaseHttpApi::setNetworkManager(HttpNetworkManager *manager)
{
    networkManager = manager;
}

void BaseHttpApi::setHeaders(QMap<QString, QString> value)
{
    headers = std::move(value);
}

void BaseHttpApi::setBody(const QString &value)
{
    body = value;
}

void BaseHttpApi::send()
{
    const QString url = host + path;
    if (reply) {
        qDebug() << url << " networkReplay is running";
        return;
    }
    if (url.isEmpty()) {
        qDebug() << url << " http url is empty";
        return;
    }
    if (method == Get)
        reply = doGet();
    else if (method == Post)
        reply = doPost();
    else
        return;
    if (!reply) {
        qDebug() << "Send() networkReplay is nullptr";
        return;
    }
    connect(reply, &QObject::destroyed, this, [this](QObject *gone) {
        if (gone == reply)
            reply = nullptr;
    });
    connect(reply, &QNetworkReply::finished, this, &BaseHttpApi::OnReplyFinished);
    // The network layer stops reading once it holds one byte past the bound, so neither a
    // Content-Length nor a body without end makes it hold more, however long this thread is busy
    // elsewhere. It reads on only once what it holds has been taken (even a reply within the bound
    // can stop short of its end otherwise), so the body is taken as it comes. A request with a
    // body starts only on the next pass of the event loop and does not pass on a size set before
    // that, so the size is set again right after the start.
    reply->setReadBufferSize(readBufferSize);
    QMetaObject::invokeMethod(
        reply, [started = reply] { started->setReadBufferSize(readBufferSize); },
        Qt::QueuedConnection);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BaseHttpApi::checkReplySize);
    connect(reply, &QNetworkReply::readyRead, this, &BaseHttpApi::checkReplySize);
    timer.start();
}

QNetworkReply *BaseHttpApi::doGet()
{
    QUrl url(host + path, QUrl::TolerantMode);
    QNetworkRequest request;
    setRawHeaders(request, headers);
    if (!params.isEmpty()) {
        QUrlQuery query;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.addQueryItem(it.key(), it.value().toString());
        url.setQuery(query);
    }
    if (!cookies.isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, cookieHeader(cookies));
    followRedirects(request);
    request.setUrl(url);
    return networkManager ? networkManager->get(request) : nullptr;
}

QNetworkReply *BaseHttpApi::doPost()
{
    QNetworkRequest request(QUrl(host + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    followRedirects(request);
    setRawHeaders(request, headers);
    if (body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromVariant(QVariant(params));
        body = QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    }
    if (!cookies.isEmpty())
        request.setHeader(QNetworkRequest::CookieHeader, cookieHeader(cookies));
    return networkManager ? networkManager->post(request, body.toUtf8()) : nullptr;
}

void BaseHttpApi::checkReplySize()
{
    if (!reply || sender() != reply)
        return;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() > maxReplySize) || !takeReplyBody())
        refuseOversizedReply();
}

// False once the body is larger than the bound; one byte past it is all that is held then.
bool BaseHttpApi::takeReplyBody()
{
    replyBody += reply->read(maxReplySize + 1 - replyBody.size());
    return replyBody.size() <= maxReplySize;
}

void BaseHttpApi::refuseOversizedReply()
{
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString message = QStringLiteral("reply body larger than %1 bytes").arg(maxReplySize);
    QNetworkReply *refused = reply;
    abandonReply();
    refused->abort(); // its finished signal no longer reaches us
    timer.stop();
    qDebug() << path << " network status code :" << statusCode << ", error : " << message;
    emit apiFailed(ErrorDefine::HTTP_REPLY_ERROR, statusCode, message);
}

void BaseHttpApi::onSucceed(const QByteArray &data)
{
    emit apiSucceed(data);
}

void BaseHttpApi::OnReplyFinished()
{
    auto *finished = qobject_cast<QNetworkReply *>(sender());
    if (!reply || finished != reply)
        return;
    if (!takeReplyBody()) {
        refuseOversizedReply();
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = std::exchange(replyBody, QByteArray());

    reply->deleteLater();
    reply = nullptr;
    timer.stop();

    if (error != QNetworkReply::NoError) {
        qDebug() << path << " network status code :" << statusCode << ", error : " << errorString;
        emit apiFailed(ErrorDefine::HTTP_REPLY_ERROR, statusCode, errorString);
    } else if (statusCode == 200) {
        qDebug() << path << " receive data: " << LoggedBody {data};
        onSucceed(data);
    } else {
        qDebug() << path << " status code: " << statusCode;
        emit apiFailed(ErrorDefine::HTTP_REPLY_ERROR, statusCode, errorString);
    }
}

void BaseHttpApi::OnTimeout()
{
    emit apiFailed(ErrorDefine::HTTP_REQUEST_TIMEOUT, timeoutStatus,
                   QStringLiteral("ErrorDefine::HTTP_REQUEST_TIMEOUT"));
    abandonReply();
    timer.stop();
}

QDebug operator<<(QDebug debug, const BaseHttpApi::LoggedBody &body)
{
    const int size = body.data.size();
    const int prefixSize = BaseHttpApi::LoggedBody::prefixSize;
    debug << body.data.left(prefixSize);
    if (size > prefixSize)
        debug << "and" << size - prefixSize << "more bytes";
    return debug;
}
