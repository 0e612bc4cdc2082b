#include "configstamper.h"

#include "configcipher.h"
#include "productconfig.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

QByteArray ConfigStamper::encryptBytes(const QByteArray &payload, quint64 key, int flags, char salt)
{
    QByteArray stored = payload;
    if (flags & ConfigCipher::CipherFlagCompressed)
        stored = qCompress(stored);

    QByteArray body(1, salt);
    if (flags & ConfigCipher::CipherFlagCrc16) {
        const quint16 crc = qToBigEndian(qChecksum(stored.constData(), uint(stored.size())));
        body.append(reinterpret_cast<const char *>(&crc), sizeof crc);
    } else if (flags & ConfigCipher::CipherFlagSha1) {
        body.append(QCryptographicHash::hash(stored, QCryptographicHash::Sha1));
    }
    body.append(stored);

    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        body[i] = char(body.at(i) ^ previous ^ char((key >> (8 * (i % 8))) & 0xFF));
        previous = body.at(i);
    }

    QByteArray cypher;
    cypher.append(ConfigCipher::cipherVersion);
    cypher.append(char(flags));
    cypher.append(body);
    return cypher;
}

QString ConfigStamper::encryptText(const QByteArray &payload, quint64 key, int flags)
{
    const char salt = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(encryptBytes(payload, key, flags, salt).toBase64());
}

QByteArray ConfigStamper::tailRecord(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const qint64 marker = qToLittleEndian(ProductConfig::tailMarker());
    const qint64 length = qToLittleEndian(qint64(bytes.size()));
    QByteArray record;
    record.append(reinterpret_cast<const char *>(&marker), sizeof marker);
    record.append(reinterpret_cast<const char *>(&length), sizeof length);
    record.append(bytes);
    return record;
}

bool ConfigStamper::stamp(const QString &input, const QString &output, const QByteArray &json,
                          quint64 key, int flags, QString *error)
{
    if (input != output) {
        QFile::remove(output);
        QFile source(input);
        if (!source.copy(output)) {
            *error = QStringLiteral("cannot copy %1 to %2: %3")
                         .arg(input, output, source.errorString());
            return false;
        }
    }
    QFile target(output);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot open %1: %2").arg(output, target.errorString());
        return false;
    }
    const QByteArray record = tailRecord(encryptText(json, key, flags));
    if (target.write(record) != record.size() || !target.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(output, target.errorString());
        return false;
    }
    return true;
}

int ConfigStamper::parseFlags(const QString &text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 0);
    if (isNumber)
        return number >= 0 && number <= 0xFF ? number : -1;
    int flags = 0;
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString n = name.trimmed().toLower();
        if (n == QLatin1String("compressed"))
            flags |= ConfigCipher::CipherFlagCompressed;
        else if (n == QLatin1String("crc16"))
            flags |= ConfigCipher::CipherFlagCrc16;
        else if (n == QLatin1String("sha1"))
            flags |= ConfigCipher::CipherFlagSha1;
        else if (n != QLatin1String("none"))
            return -1;
    }
    return flags;
}

bool ConfigStamper::parseKey(const QString &text, quint64 *key)
{
    bool ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        *key = t.mid(2).toULongLong(&ok, 16);
    else if (!t.isEmpty() && t.at(0).isDigit())
        *key = t.toULongLong(&ok, 10);
    return ok;
}
