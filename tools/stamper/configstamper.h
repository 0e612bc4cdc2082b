#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The inverse of ConfigCipher, and the framing of the record at an executable's tail.
class ConfigStamper
{
public:
    // Enciphered bytes of `payload`: version 3, `flags` as given, then the chained XOR of salt,
    // integrity value (CRC-16 when flagged, else SHA-1 when flagged) and the payload, compressed
    // first when flagged.
    static QByteArray encryptBytes(const QByteArray &payload, quint64 key, int flags, char salt);
    // The same with a random salt, as Base64 text.
    static QString encryptText(const QByteArray &payload, quint64 key, int flags);
    // Marker, length and text, as appended to the executable.
    static QByteArray tailRecord(const QString &text);

    // Writes `output` as a copy of `input` with the record of `json` appended (output may be the
    // input itself). On failure returns false and says why in `error`.
    static bool stamp(const QString &input, const QString &output, const QByteArray &json,
                      quint64 key, int flags, QString *error);

    // "none", or names joined by commas ("compressed", "crc16", "sha1"), or a number; -1 if not.
    static int parseFlags(const QString &text);
    // Decimal or 0x-hexadecimal unsigned 64-bit.
    static bool parseKey(const QString &text, quint64 *key);
};
