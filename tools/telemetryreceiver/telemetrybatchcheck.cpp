#include "telemetrybatchcheck.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonParseError>

TelemetryBatchCheck::TelemetryBatchCheck(const QByteArray &key)
    : m_key(key)
{ }

QByteArray TelemetryBatchCheck::signedText(const QByteArray &contentMd5, const QByteArray &date,
                                           const QByteArray &algorithm, const QByteArray &key)
{
    return QByteArrayLiteral("POST\n") + contentMd5 + '\n' + QByteArrayLiteral("application/json")
        + '\n' + date + '\n' + algorithm + '\n' + key;
}

TelemetryBatchCheck::Result TelemetryBatchCheck::check(const HttpRequest &request) const
{
    Result result;
    if (request.method != "POST") {
        result.status = 405;
        result.reason = QStringLiteral("method is not POST");
        return result;
    }
    if (request.header("Content-Type") != "application/json") {
        result.reason = QStringLiteral("Content-Type is not application/json");
        return result;
    }
    const QByteArray algorithm = request.header("cms-signature");
    if (algorithm != "sha1") {
        result.reason = QStringLiteral("cms-signature is not sha1");
        return result;
    }
    const QByteArray contentMd5 = request.header("Content-MD5");
    if (contentMd5 != QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex()) {
        result.reason = QStringLiteral("Content-MD5 does not match the body");
        return result;
    }
    const QByteArray date = request.header("Date");
    if (date.isEmpty()) {
        result.reason = QStringLiteral("Date is missing");
        return result;
    }
    const QByteArray expected
        = QCryptographicHash::hash(signedText(contentMd5, date, algorithm, m_key),
                                   QCryptographicHash::Sha1)
              .toHex();
    if (request.header("Authorization") != expected) {
        result.reason = QStringLiteral("Authorization does not match the signed text");
        return result;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        result.status = 400;
        result.reason = QStringLiteral("body is not a JSON array");
        return result;
    }
    result.status = 200;
    result.events = doc.array();
    return result;
}
