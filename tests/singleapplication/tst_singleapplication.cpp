#include "qtlocalpeer.h"
#include "testsandbox.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

namespace {

// One running helper and the lines it has printed so far.
class Helper
{
public:
    Helper(const QString &id, const QString &workingDir, const QStringList &extra = {})
    {
        m_process.setProgram(QStringLiteral(QRV_SINGLEAPP_HELPER));
        m_process.setArguments(QStringList {id} + extra);
        m_process.setWorkingDirectory(workingDir);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start();
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QStringList lines() const { return m_lines; }
    QProcess &process() { return m_process; }
    int count(const QString &line) const { return m_lines.count(line); }

private:
    QProcess m_process;
    QStringList m_lines;
};

QString helperDir()
{
    return QFileInfo(QStringLiteral(QRV_SINGLEAPP_HELPER)).absolutePath();
}

} // namespace

class tst_SingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void serverNameFollowsTheSharedScheme_data();
    void serverNameFollowsTheSharedScheme();
    void secondStartHandsOverAndEnds();
    void emptyIdRunsSideBySide();
    void secondCallReturnsTheSameApplication();
    void peerSpeakingTheWireFormatIsAcknowledged();
    void staleSocketFileIsReplaced();
};

void tst_SingleApplication::serverNameFollowsTheSharedScheme_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("letters-cut-to-six") << "Quorvane.Installer"
                                        << "Quorva";
    QTest::newRow("non-letters-dropped") << "1a-2b_3c"
                                         << "abc";
    QTest::newRow("non-ascii-dropped") << QStringLiteral("启动器x") << "x";
    QTest::newRow("no-letters") << "{1234-5678}"
                                << "";
}

void tst_SingleApplication::serverNameFollowsTheSharedScheme()
{
    QFETCH(QString, id);
    QFETCH(QString, prefix);
    const QByteArray utf8 = id.toUtf8();
    const QString checksum = QString::number(qChecksum(utf8.constData(), uint(utf8.size())), 16);
    const QString expected = QStringLiteral("qtsingleapp-%1-%2-%3")
                                 .arg(prefix, checksum, QString::number(::getuid(), 16));
    QCOMPARE(QtLocalPeer::serverNameFor(id), expected);
    QVERIFY(QRegularExpression(QStringLiteral("^qtsingleapp-[A-Za-z]{0,6}-[0-9a-f]+-[0-9a-f]+$"))
                .match(expected)
                .hasMatch());
}

void tst_SingleApplication::secondStartHandsOverAndEnds()
{
    const QString id = QStringLiteral("qrv-test-handover");
    const QString elsewhere = TestSandbox::current().path(QStringLiteral("tmp"));

    Helper first(id, elsewhere);
    QTRY_VERIFY_WITH_TIMEOUT(!first.lines().isEmpty(), 10000);
    // The owner works in its application directory, wherever it was started from.
    QCOMPARE(first.lines().first(), QStringLiteral("first ") + helperDir());
    const QString lockFile
        = QDir::temp().filePath(QtLocalPeer::serverNameFor(id) + QStringLiteral("-lockfile"));
    QVERIFY2(QFile::exists(lockFile), qPrintable(lockFile));

    Helper second(id, elsewhere);
    QVERIFY(second.process().waitForFinished(10000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCoreApplication::processEvents();
    // The second start keeps the directory it was started in.
    QCOMPARE(second.lines(), QStringList {QStringLiteral("second ") + elsewhere});

    QTRY_COMPARE_WITH_TIMEOUT(first.count(QStringLiteral("received raise_window_noop")), 1, 10000);
    // Exactly once: nothing more arrives after a while.
    QTest::qWait(700);
    QCOMPARE(first.lines().size(), 2);
    QCOMPARE(first.process().state(), QProcess::Running);
}

void tst_SingleApplication::emptyIdRunsSideBySide()
{
    const QString elsewhere = TestSandbox::current().path(QStringLiteral("tmp"));
    Helper a(QString(), elsewhere);
    Helper b(QString(), elsewhere);
    QTRY_VERIFY_WITH_TIMEOUT(!a.lines().isEmpty() && !b.lines().isEmpty(), 10000);
    QCOMPARE(a.lines().first(), QStringLiteral("first ") + helperDir());
    QCOMPARE(b.lines().first(), QStringLiteral("first ") + helperDir());
    QCOMPARE(b.process().state(), QProcess::Running);
}

void tst_SingleApplication::secondCallReturnsTheSameApplication()
{
    Helper helper(QStringLiteral("qrv-test-twice"), TestSandbox::current().root(),
                  {QStringLiteral("--twice")});
    QTRY_COMPARE_WITH_TIMEOUT(helper.lines().size(), 2, 10000);
    QCOMPARE(helper.lines().at(1), QStringLiteral("same"));
}

void tst_SingleApplication::peerSpeakingTheWireFormatIsAcknowledged()
{
    // A peer built on another implementation of the protocol: length-prefixed UTF-8, "ack" back.
    const QString id = QStringLiteral("qrv-test-wire");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);

    const QString text = QStringLiteral("héllo 启动");
    QLocalSocket socket;
    socket.connectToServer(QtLocalPeer::serverNameFor(id));
    QVERIFY(socket.waitForConnected(3000));
    const QByteArray payload = text.toUtf8();
    QByteArray frame;
    QDataStream(&frame, QIODevice::WriteOnly).writeBytes(payload.constData(), uint(payload.size()));
    QCOMPARE(frame.size(), payload.size() + 4);
    QCOMPARE(quint8(frame.at(3)), quint8(payload.size())); // big-endian length
    // Sent in two pieces, as a slow peer might.
    socket.write(frame.left(2));
    socket.flush();
    QTest::qWait(50);
    socket.write(frame.mid(2));
    QVERIFY(socket.waitForBytesWritten(3000));
    QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() >= 3 || socket.waitForReadyRead(100), 5000);
    QCOMPARE(socket.read(3), QByteArray("ack"));
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received ") + text), 1, 5000);
}

void tst_SingleApplication::staleSocketFileIsReplaced()
{
    // An owner that died leaves its socket file; the next owner must still be reachable.
    const QString id = QStringLiteral("qrv-test-stale");
    {
        Helper dying(id, TestSandbox::current().root());
        QTRY_VERIFY_WITH_TIMEOUT(!dying.lines().isEmpty(), 10000);
        dying.process().kill();
        QVERIFY(dying.process().waitForFinished(5000));
    }
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    QVERIFY(owner.lines().first().startsWith(QStringLiteral("first ")));
    Helper second(id, TestSandbox::current().root());
    QVERIFY(second.process().waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), 1, 10000);
}

QRV_TEST_MAIN(tst_SingleApplication)
#include "tst_singleapplication.moc"
