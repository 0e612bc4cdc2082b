#include "configstamper.h"
#include "productconfig.h"
#include "tailrecord.h"
#include "testsandbox.h"

#include <QProcess>
#include <QtTest>

// Runs the stamper executable on files in a fresh temporary directory and checks its exit codes,
// messages and output. It also checks the flag and key parsers of `ConfigStamper` directly.
// `init()` recreates the directory, the JSON record and a 4096-byte executable input before every
// test. `run()` collects the stamper's merged output text for the checks.
class tst_Stamper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
    void copyLeavesTheInputAlone();
    void flagNames_data();
    void flagNames();
    void keys_data();
    void keys();

private:
    int run(const QStringList &arguments, QString *output);

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_json;
    QString m_input;
};

void tst_Stamper::init()
{
    // Replacing the pointer deletes the previous directory, so each test starts from empty files.
    m_dir.reset(new QTemporaryDir);
    m_json = m_dir->filePath(QStringLiteral("config.json"));
    m_input = m_dir->filePath(QStringLiteral("input.exe"));
    QFile json(m_json);
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(R"({"InstallerSingleId": "from-the-stamper"})");
    json.close();
    QFile input(m_input);
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write(QByteArray(4096, 'M'));
    input.close();
    // The input is made executable so the test can check that the stamped copy keeps that
    // permission.
    QVERIFY(input.setPermissions(input.permissions() | QFileDevice::ExeOwner));
}

int tst_Stamper::run(const QStringList &arguments, QString *output)
{
    QProcess stamper;
    // Merges stderr into stdout, so checks find the message whichever channel it was printed on.
    stamper.setProcessChannelMode(QProcess::MergedChannels);
    stamper.start(QStringLiteral(QRV_STAMPER_EXE), arguments);
    // Returns -1 on a timeout, which matches no expected exit code, and leaves `output` untouched.
    if (!stamper.waitForFinished(30000))
        return -1;
    *output = QString::fromLocal8Bit(stamper.readAll());
    return stamper.exitCode();
}

void tst_Stamper::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString out = QStringLiteral("out.exe");
    // Exit code 2 marks usage errors found before any file is read. Exit code 1 marks a file that
    // cannot be read.
    QTest::newRow("too few files") << QStringList {"config.json", "input.exe"} << 2 << "expected";
    QTest::newRow("unknown flag") << QStringList {"--flags", "crc32", "a", "b", "c"} << 2
                                  << "unknown flags";
    QTest::newRow("flag byte too large")
        << QStringList {"--flags", "256", "a", "b", "c"} << 2 << "unknown flags";
    QTest::newRow("key too large")
        << QStringList {"--key", "18446744073709551616", "a", "b", "c"} << 2 << "unsigned 64-bit";
    QTest::newRow("key not a number")
        << QStringList {"--key", "-1", "a", "b", "c"} << 2 << "unsigned 64-bit";
    QTest::newRow("missing configuration")
        << QStringList {"missing.json", "input.exe", out} << 1 << "cannot read";
}

void tst_Stamper::badArgumentsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    for (QString &argument : arguments) {
        // Only arguments containing a dot are taken as file names and moved into the temporary
        // directory. Flag values and "a", "b", "c" stay as given.
        if (argument.contains(QLatin1Char('.')))
            argument = m_dir->filePath(argument);
    }
    QString output;
    QCOMPARE(run(arguments, &output), exitCode);
    QVERIFY2(output.contains(message), qPrintable(output));
    // A refused run must not leave a partial output file.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.exe"))));
}

void tst_Stamper::copyLeavesTheInputAlone()
{
    const QString output = m_dir->filePath(QStringLiteral("uninstall.exe"));
    QString text;
    QCOMPARE(run({m_json, m_input, output}, &text), 0);
    QCOMPARE(QFileInfo(m_input).size(), qint64(4096));
    // The output must be larger than the untouched 4096-byte input plus at least 16 more bytes.
    QVERIFY(QFileInfo(output).size() > 4096 + 16);
    QVERIFY(QFileInfo(output).isExecutable());
    ProductConfig config;
    QVERIFY(readConfigRecord(output, config));
    QCOMPARE(config.InstallerSingleId, QStringLiteral("from-the-stamper"));
    ProductConfig untouched;
    // Reading the unstamped input logs this critical message. Declaring it here keeps it from
    // counting as an unexpected warning.
    QTest::ignoreMessage(QtCriticalMsg, "can't find cookie data, ReadConfig failed");
    QVERIFY(!readConfigRecord(m_input, untouched));
}

void tst_Stamper::flagNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::newRow("none") << "none" << 0;
    QTest::newRow("crc16") << "crc16" << 0x02;
    QTest::newRow("sha1") << "sha1" << 0x04;
    // Names are matched without regard to case, and a space after a comma is allowed. 0x07 is all
    // three flags: compressed, crc16 (0x02) and sha1 (0x04).
    QTest::newRow("all, any case") << "Compressed, CRC16,sha1" << 0x07;
    QTest::newRow("number") << "0x06" << 0x06;
    // One unknown name fails the whole list with -1, even though "crc16" is valid.
    QTest::newRow("unknown") << "crc16,md5" << -1;
}

void tst_Stamper::flagNames()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QCOMPARE(ConfigStamper::parseFlags(text), flags);
}

void tst_Stamper::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("key");
    QTest::newRow("decimal") << "123456789" << true << quint64(123456789);
    QTest::newRow("largest decimal")
        << "18446744073709551615" << true << Q_UINT64_C(0xFFFFFFFFFFFFFFFF);
    QTest::newRow("hex") << "0xDEADbeef01" << true << Q_UINT64_C(0xDEADBEEF01);
    // Seventeen hex digits exceed 64 bits and must be refused rather than truncated.
    QTest::newRow("hex, 17 digits") << "0x1ffffffffffffffff" << false << quint64(0);
    QTest::newRow("empty") << "" << false << quint64(0);
    QTest::newRow("words") << "key" << false << quint64(0);
}

void tst_Stamper::keys()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint64, key);
    quint64 parsed = 0;
    QCOMPARE(ConfigStamper::parseKey(text, &parsed), valid);
    // `parsed` is compared only on success; nothing is required of it after a refusal.
    if (valid)
        QCOMPARE(parsed, key);
}

QRV_TEST_MAIN(tst_Stamper)
#include "tst_stamper.moc"
