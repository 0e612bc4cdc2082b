#include "configcipher.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QtEndian>

namespace {

// Deflate expands at most about 1032:1, so a stream can never hold more than this; a qCompress
// header that claims more is damaged, and believing it would allocate up to 4 GiB.
constexpr qint64 maxDeflateRatio = 1032;
constexpr int qCompressHeaderSize = 4;

bool plausibleCompressedSize(const QByteArray &compressed)
{
    if (compressed.size() < qCompressHeaderSize)
        return true; // qUncompress rejects it itself
    const quint32 claimed = qFromBigEndian<quint32>(compressed.constData());
    const qint64 streamSize = compressed.size() - qCompressHeaderSize;
    return claimed <= streamSize * maxDeflateRatio;
}

} // namespace

ConfigCipher::ConfigCipher(quint64 key)
    : m_key(key)
    , m_lastError(CipherNoError)
{
    deriveKeyBytes();
}

ConfigCipher::~ConfigCipher() = default;

void ConfigCipher::deriveKeyBytes()
{
    m_keyBytes.clear();
    m_keyBytes.reserve(8);
    for (int i = 0; i < 8; ++i)
        m_keyBytes.append(char((m_key >> (8 * i)) & 0xFF));
}

QByteArray ConfigCipher::decryptBytes(const QByteArray &cypher)
{
    if (m_keyBytes.isEmpty()) {
        qWarning("No key set.");
        m_lastError = CipherKeyMissing;
        return QByteArray();
    }
    if (cypher.size() < 3)
        return QByteArray();
    if (cypher.at(0) != cipherVersion) {
        m_lastError = CipherBadVersion;
        qWarning("Invalid version or not a cyphertext.");
        return QByteArray();
    }

    const int flags = uchar(cypher.at(1));
    QByteArray body = cypher.mid(2);
    const int keyCount = m_keyBytes.size();
    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        const char enciphered = body.at(i);
        body[i] = char(enciphered ^ previous ^ m_keyBytes.at(i % keyCount));
        previous = enciphered;
    }
    body.remove(0, 1); // the salt

    if (flags & CipherFlagCrc16) {
        if (body.size() < crc16Size) {
            m_lastError = CipherBadIntegrity;
            return QByteArray();
        }
        const quint16 stored = qFromBigEndian<quint16>(body.constData());
        body.remove(0, crc16Size);
        if (qChecksum(body.constData(), uint(body.size())) != stored) {
            m_lastError = CipherBadIntegrity;
            return QByteArray();
        }
    } else if (flags & CipherFlagSha1) {
        if (body.size() < sha1Size) {
            m_lastError = CipherBadIntegrity;
            return QByteArray();
        }
        const QByteArray stored = body.left(sha1Size);
        body.remove(0, sha1Size);
        if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != stored) {
            m_lastError = CipherBadIntegrity;
            return QByteArray();
        }
    }

    if (flags & CipherFlagCompressed) {
        if (plausibleCompressedSize(body)) {
            body = qUncompress(body);
        } else {
            qWarning("qUncompress: Input data is corrupted");
            body.clear();
        }
    }
    m_lastError = CipherNoError;
    return body;
}

QString ConfigCipher::decryptText(const QString &cypherText)
{
    const QByteArray cypher = QByteArray::fromBase64(cypherText.toLatin1());
    const QByteArray plain = decryptBytes(cypher);
    return QString::fromUtf8(plain.constData(), plain.size());
}
