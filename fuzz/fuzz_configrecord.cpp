// Feeds each input to the configuration record's readers three ways: as the tail of an
// executable file (marker search, length, text, decipher, parse), as enciphered bytes and as the
// record's Base64 text.
#include "configcipher.h"
#include "configkey.h"
#include "productconfig.h"
#include "tailrecord.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString *inputFile = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

void removeInputFile()
{
    if (inputFile)
        QFile::remove(*inputFile);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    inputFile
        = new QString(QDir::tempPath()
                      + QStringLiteral("/qrv-fuzz-%1.exe").arg(QCoreApplication::applicationPid()));
    std::atexit(removeInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(*inputFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            std::abort();
    }
    ProductConfig fromTail;
    readConfigRecord(*inputFile, fromTail);

    ConfigCipher cipher(qrvConfigKey);
    ProductConfig fromBytes;
    fromBytes.parseJson(cipher.decryptBytes(bytes));
    ProductConfig fromText;
    fromText.load(QString::fromLatin1(bytes));
    return 0;
}
