#include "heldfolder.h"
#include "instancelock.h"
#include "logcapture.h"
#include "messageframe.h"
#include "processstatus.h"
#include "qtlocalpeer.h"
#include "sandboxcheck.h"
#include "testsandbox.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_process.setReadChannel(QProcess::StandardOutput);
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_process.setReadChannel(QProcess::StandardError);
            while (m_process.canReadLine())
                m_log << QString::fromUtf8(m_process.readLine()).trimmed();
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
    // What it wrote on standard error: its log.
    QStringList log() const { return m_log; }
    QProcess &process() { return m_process; }
    int count(const QString &line) const { return m_lines.count(line); }

private:
    QProcess m_process;
    QStringList m_lines;
    QStringList m_log;
};

QByteArray lengthHeader(quint32 length)
{
    QByteArray header(MessageFrame::headerSize, Qt::Uninitialized);
    qToBigEndian(length, header.data());
    return header;
}

// The time-out the second start gives the owner for its hand-over.
constexpr int handOverTimeoutMs = 5000;

QString helperDir()
{
    return QFileInfo(QStringLiteral(QRV_SINGLEAPP_HELPER)).absolutePath();
}

QString lockFileFor(const QString &id)
{
    return QDir::temp().absoluteFilePath(QtLocalPeer::serverNameFor(id)
                                         + QStringLiteral("-lockfile"));
}

// The entry at `path` itself, never followed.
struct stat entryStatus(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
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
    void oversizedFrameIsRefused_data();
    void oversizedFrameIsRefused();
    void handOverEndsWithinItsTimeout();
    void stoppedOwnerHoldsTheSecondStartNoLonger();
    void heldConnectionsAreBoundedAndDropped_data();
    void heldConnectionsAreBoundedAndDropped();
    void plantedLockFileIsReplaced_data();
    void plantedLockFileIsReplaced();
    void heldLockFileWithOtherLinksStays();
    void lockFileThatIsNoFileFailsTheLock_data();
    void lockFileThatIsNoFileFailsTheLock();
    void lockFileMadeInTheHeldFolder();
    void hardLinkPlantedBeforeTheCreate();
    void turnHeldPastItsWait();
    void dropLinesOfOneInterval();
    void wholeFrameAndABlobInOneWrite();
    void finishedPeersTakeNoPlace();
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

void tst_SingleApplication::oversizedFrameIsRefused_data()
{
    QTest::addColumn<quint32>("announced");
    QTest::addColumn<int>("sent"); // payload bytes actually sent
    QTest::addColumn<bool>("accepted");
    const quint32 bound = MessageFrame::maxPayloadSize;
    QTest::newRow("at the bound") << bound << int(bound) << true;
    QTest::newRow("one byte past the bound") << bound + 1 << 64 << false;
    QTest::newRow("4 GiB announced, 4 MiB sent") << quint32(0xFFFFFFFF) << (4 << 20) << false;
}

void tst_SingleApplication::oversizedFrameIsRefused()
{
    QFETCH(quint32, announced);
    QFETCH(int, sent);
    QFETCH(bool, accepted);
    const QString id = QStringLiteral("qrv-test-bound");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);

    QLocalSocket socket;
    socket.connectToServer(QtLocalPeer::serverNameFor(id));
    QVERIFY(socket.waitForConnected(3000));
    socket.write(lengthHeader(announced) + QByteArray(sent, 'x'));
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() >= 3, 10000);
        QCOMPARE(socket.read(3), QByteArray("ack"));
        QTRY_COMPARE_WITH_TIMEOUT(owner.lines().size(), 2, 10000);
        QCOMPARE(owner.lines().at(1), QStringLiteral("received ") + QString(sent, QLatin1Char('x')));
        return;
    }
    // Dropped at once, unanswered, while the rest is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(socket.readAll(), QByteArray());
    QCOMPARE(owner.lines().size(), 1);
    // The owner goes on serving the next start.
    Helper second(id, TestSandbox::current().root());
    QVERIFY(second.process().waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), 1, 10000);
}

void tst_SingleApplication::handOverEndsWithinItsTimeout()
{
    // An owner that takes the message but answers slowly, a byte at a time, each byte within
    // the time-out of the one before: the second start must still give up when its whole
    // time-out has passed.
    const QString id = QStringLiteral("qrv-test-slow-owner");
    const QString name = QtLocalPeer::serverNameFor(id);
    InstanceLock lock(QDir::temp().absoluteFilePath(name + QStringLiteral("-lockfile")));
    QVERIFY(lock.tryLock());
    QLocalServer::removeServer(name);
    QLocalServer server;
    QVERIFY(server.listen(name));
    QByteArray received;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        QPointer<QLocalSocket> socket = server.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this, [&received, socket] {
            const bool first = received.isEmpty();
            received += socket->readAll();
            if (!first)
                return;
            socket->write("a");
            const auto later = [socket](const char *byte) {
                return [socket, byte] {
                    if (socket)
                        socket->write(byte);
                };
            };
            QTimer::singleShot(handOverTimeoutMs * 9 / 10, socket, later("c"));
            QTimer::singleShot(handOverTimeoutMs * 9 / 5, socket, later("k"));
        });
    });

    QElapsedTimer clock;
    clock.start();
    Helper second(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 20000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(received, MessageFrame::encode("raise_window_noop"));
    // Waiting for each byte afresh would take 1.8 time-outs; a wide margin for starting up.
    QVERIFY2(elapsed < handOverTimeoutMs * 3 / 2, qPrintable(QString::number(elapsed)));
}

void tst_SingleApplication::stoppedOwnerHoldsTheSecondStartNoLonger()
{
    const QString id = QStringLiteral("qrv-test-stopped");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    const qint64 pid = owner.process().processId();
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    const auto resume = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });

    QElapsedTimer clock;
    clock.start();
    Helper second(id, TestSandbox::current().root());
    QVERIFY(second.process().waitForFinished(20000));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.lines(),
             QStringList {QStringLiteral("second ") + TestSandbox::current().root()});
    QVERIFY2(elapsed < handOverTimeoutMs * 3 / 2, qPrintable(QString::number(elapsed)));
}

void tst_SingleApplication::heldConnectionsAreBoundedAndDropped_data()
{
    QTest::addColumn<QByteArray>("sent"); // what each client sends before it waits
    QTest::addColumn<bool>("held"); // until the deadline, or refused at once
    QTest::addColumn<int>("clientCount");
    QTest::newRow("1 MiB announced, half of it sent")
        << lengthHeader(1024 * 1024) + QByteArray(512 * 1024, 'x') << false << 300;
    QTest::newRow("a short message less its last byte")
        << lengthHeader(17) + QByteArray("raise_window_noo") << true << 300;
    QTest::newRow("half of the length") << lengthHeader(17).left(2) << true << 300;
    QTest::newRow("half of the length, a thousand clients")
        << lengthHeader(17).left(2) << true << 1000;
    // Few enough that every one of them gets its line.
    QTest::newRow("a short message less its last byte, three clients")
        << lengthHeader(17) + QByteArray("raise_window_noo") << true << 3;
}

void tst_SingleApplication::heldConnectionsAreBoundedAndDropped()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, held);
    QFETCH(int, clientCount);
    const QString id = QStringLiteral("qrv-test-held");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    const qint64 pid = owner.process().processId();
    const int descriptorsBefore = ProcessStatus::openDescriptors(pid);
    const bool peakReset = ProcessStatus::resetPeak(pid);
    const qint64 memoryBefore = ProcessStatus::memoryKiB(pid, peakReset ? "VmRSS" : "VmHWM");
    QVERIFY(descriptorsBefore > 0 && memoryBefore > 0);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    int connected = 0;
    int closed = 0;
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket *client = clients.back().get();
        connect(client, &QLocalSocket::connected, this, [client, sent, &connected] {
            ++connected;
            client->write(sent);
        });
        connect(client, &QLocalSocket::disconnected, this, [&closed] { ++closed; });
        client->connectToServer(QtLocalPeer::serverNameFor(id));
    }
    QTRY_COMPARE_WITH_TIMEOUT(connected, clientCount, 30000);
    // The owner has taken every connection once all but those it may still read are closed. Only
    // looked at before the deadline: after it, the drops would close the surplus anyway.
    const qint64 untilDeadline = QtLocalPeer::connectionDeadlineMs - 1000 - clock.elapsed();
    const bool taken = QTest::qWaitFor(
        [&] { return closed >= clientCount - QtLocalPeer::maxReadingConnections; },
        int(qMax<qint64>(untilDeadline, 0)));
    if (clock.elapsed() < QtLocalPeer::connectionDeadlineMs)
        QVERIFY2(clientCount - closed <= QtLocalPeer::maxReadingConnections,
                 qPrintable(QStringLiteral("%1 held").arg(clientCount - closed)));
    const int descriptorsHeld = ProcessStatus::openDescriptors(pid);
    qInfo("descriptors %d before, %d with %d clients, %d of them closed%s", descriptorsBefore,
          descriptorsHeld, clientCount, closed, taken ? "" : ", the owner still taking them");
    QVERIFY2(descriptorsHeld - descriptorsBefore <= QtLocalPeer::maxReadingConnections + 4,
             qPrintable(QString::number(descriptorsHeld)));

    // A real second start is answered while the rest are held.
    const int stillHeld = clientCount - closed;
    Helper second(id, TestSandbox::current().root(), {QStringLiteral("--send")});
    QVERIFY(second.process().waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(second.lines(), QStringList {QStringLiteral("acknowledged")});
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), 1, 5000);
    QVERIFY2(stillHeld <= QtLocalPeer::maxReadingConnections,
             qPrintable(QString::number(stillHeld)));
    if (held)
        QVERIFY(stillHeld > 0);

    // Those that never finish are dropped after the deadline, and their descriptors freed.
    QTRY_COMPARE_WITH_TIMEOUT(closed, clientCount, QtLocalPeer::connectionDeadlineMs + 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessStatus::openDescriptors(pid) <= descriptorsBefore + 1, 5000);
    const qint64 grownKiB = ProcessStatus::memoryKiB(pid, "VmHWM") - memoryBefore;
    qInfo("owner's peak grew by %lld KiB", grownKiB);
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));

    // Every connection dropped is logged, with a line of its own or counted in the line that
    // ends its interval, and only the first few of each interval have a line of their own.
    const QRegularExpression dropLine(
        QStringLiteral("^QtSingleApplication: (connection dropped|message refused)"));
    const QRegularExpression countLine(
        QStringLiteral("^QtSingleApplication: (\\d+) more connections dropped in the last %1 s$")
            .arg(QtLocalPeer::dropLogIntervalMs / 1000));
    QStringList dropLines;
    int countLines = 0;
    int counted = 0;
    const auto readLog = [&] {
        dropLines = owner.log().filter(dropLine);
        countLines = 0;
        counted = 0;
        for (const QString &line : owner.log()) {
            const QRegularExpressionMatch match = countLine.match(line);
            if (match.hasMatch()) {
                ++countLines;
                counted += match.captured(1).toInt();
            }
        }
        return dropLines.size() + counted;
    };
    QTRY_COMPARE_WITH_TIMEOUT(readLog(), clientCount, QtLocalPeer::dropLogIntervalMs + 10000);
    const int intervals = int(clock.elapsed() / QtLocalPeer::dropLogIntervalMs) + 1;
    qInfo("%d connections dropped: %d lines of their own, %d counted in %d lines, over %d "
          "intervals at most",
          clientCount, int(dropLines.size()), counted, countLines, intervals);
    QVERIFY2(
        dropLines.size() <= QtLocalPeer::dropLinesPerInterval * intervals,
        qPrintable(
            QStringLiteral("%1 lines, the first: %2").arg(dropLines.size()).arg(dropLines.value(0))));
    QVERIFY(countLines <= intervals);
    if (clientCount <= QtLocalPeer::dropLinesPerInterval)
        QCOMPARE(dropLines
                     .filter(QStringLiteral("no whole message within %1 ms")
                                 .arg(QtLocalPeer::connectionDeadlineMs))
                     .size(),
                 clientCount);
    QCOMPARE(owner.process().state(), QProcess::Running);
    Helper third(id, TestSandbox::current().root(), {QStringLiteral("--send")});
    QVERIFY(third.process().waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(third.lines(), QStringList {QStringLiteral("acknowledged")});
}

// Another process of the user may plant the lock file's name as a link into a folder of its
// choice or as a hard link to a file: the program creates nothing there and touches nothing it
// leads to, it still starts, and one start owns the id, also when several start at once.
void tst_SingleApplication::plantedLockFileIsReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("starts"); // started at the same moment
    QTest::newRow("symbolic link to a foreign file") << "symlink"
                                                     << "is a link" << 1;
    QTest::newRow("symbolic link to a missing file in a foreign folder")
        << "dangling"
        << "is a link" << 1;
    QTest::newRow("hard link to a foreign file") << "hardlink"
                                                 << "has other hard links" << 1;
    QTest::newRow("symbolic link, six starts at once") << "dangling"
                                                       << "is a link" << 6;
    QTest::newRow("hard link, six starts at once") << "hardlink"
                                                   << "has other hard links" << 6;
}

void tst_SingleApplication::plantedLockFileIsReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, found);
    QFETCH(int, starts);
    static int row = 0;
    ++row;
    const QString id = QStringLiteral("qrv-test-planted-%1").arg(row);
    const QString lockFile = lockFileFor(id);
    const QString foreign = TestSandbox::current().path(QStringLiteral("foreign-%1").arg(row));
    QVERIFY(QDir().mkpath(foreign));
    const QString keys = foreign + QStringLiteral("/authorized_keys");
    const QByteArray key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIK0wmN alice@laptop\n";
    {
        QFile file(keys);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(key), qint64(key.size()));
    }
    if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(keys, lockFile));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(foreign + QStringLiteral("/lockfile"), lockFile));
    else
        QCOMPARE(
            ::link(QFile::encodeName(keys).constData(), QFile::encodeName(lockFile).constData()), 0);

    const QString here = TestSandbox::current().root();
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int i = 0; i < starts; ++i)
        helpers.push_back(std::make_unique<Helper>(id, here));
    const auto allSpoke = [&helpers] {
        return std::all_of(helpers.begin(), helpers.end(),
                           [](const std::unique_ptr<Helper> &h) { return !h->lines().isEmpty(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allSpoke(), 20000);
    Helper *owner = nullptr;
    for (const auto &helper : helpers) {
        if (helper->lines().first().startsWith(QLatin1String("first "))) {
            QVERIFY2(!owner, "two starts own the id");
            owner = helper.get();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(helper->process().state(), QProcess::NotRunning, 10000);
            QCOMPARE(helper->lines().first(), QStringLiteral("second ") + here);
        }
    }
    QVERIFY2(owner, "no start owns the id");
    QCOMPARE(owner->process().state(), QProcess::Running);

    // What the plant led to is as it was, and nothing was created beside it.
    QCOMPARE(QDir(foreign).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System
                                     | QDir::Hidden),
             QStringList {QStringLiteral("authorized_keys")});
    QCOMPARE(readAll(keys), key);
    QCOMPARE(entryStatus(keys).st_nlink, nlink_t(1));
    const struct stat lock = entryStatus(lockFile);
    QVERIFY(S_ISREG(lock.st_mode));
    QCOMPARE(lock.st_nlink, nlink_t(1));
    // One start replaced the plant, and said so.
    const QString line
        = QStringLiteral("QtSingleApplication: lock file \"%1\" %2: replaced").arg(lockFile, found);
    int said = 0;
    for (const auto &helper : helpers)
        said += helper->log().count(line);
    QCOMPARE(said, 1);

    // A later start still finds the owner.
    Helper later(id, here, {QStringLiteral("--send")});
    QVERIFY(later.process().waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(later.lines(), QStringList {QStringLiteral("acknowledged")});
    QCOMPARE(owner->process().state(), QProcess::Running);
}

// The lock file of a running owner, linked elsewhere meanwhile, is no plant to replace: a second
// start finds the owner through it.
void tst_SingleApplication::heldLockFileWithOtherLinksStays()
{
    const QString id = QStringLiteral("qrv-test-held-linked");
    const QString lockFile = lockFileFor(id);
    const QString here = TestSandbox::current().root();
    Helper owner(id, here);
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    QVERIFY(owner.lines().first().startsWith(QLatin1String("first ")));
    const ino_t held = entryStatus(lockFile).st_ino;
    QVERIFY(held != 0);
    const QString other = TestSandbox::current().path(QStringLiteral("held-lockfile-link"));
    QCOMPARE(::link(QFile::encodeName(lockFile).constData(), QFile::encodeName(other).constData()),
             0);

    Helper second(id, here);
    QVERIFY(second.process().waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(second.lines(), QStringList {QStringLiteral("second ") + here});
    QVERIFY2(second.log().filter(QStringLiteral("lock file")).isEmpty(),
             qPrintable(second.log().join(QLatin1Char('\n'))));
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), 1, 10000);
    QCOMPARE(entryStatus(lockFile).st_ino, held);
    QCOMPARE(entryStatus(lockFile).st_nlink, nlink_t(2));
}

// A folder or a FIFO at the lock file's name is never locked nor removed: the start gives up
// the lock with a line that says why.
void tst_SingleApplication::lockFileThatIsNoFileFailsTheLock_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder") << true;
    QTest::newRow("FIFO") << false;
}

void tst_SingleApplication::lockFileThatIsNoFileFailsTheLock()
{
    QFETCH(bool, folder);
    const QString id
        = folder ? QStringLiteral("qrv-test-lock-folder") : QStringLiteral("qrv-test-lock-fifo");
    const QString lockFile = lockFileFor(id);
    if (folder)
        QVERIFY(QDir().mkpath(lockFile));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(lockFile).constData(), 0600), 0);

    Helper start(id, TestSandbox::current().root(), {QStringLiteral("--send")});
    QVERIFY(start.process().waitForFinished(20000));
    QCoreApplication::processEvents();
    QCOMPARE(start.lines(), QStringList {QStringLiteral("not acknowledged")});
    QCOMPARE(start.log().count(QStringLiteral("QtSingleApplication: lock file \"%1\" is not a "
                                              "regular file: not locked")
                                   .arg(lockFile)),
             1);
    const struct stat entry = entryStatus(lockFile);
    QVERIFY(folder ? S_ISDIR(entry.st_mode) : S_ISFIFO(entry.st_mode));
    if (folder)
        QCOMPARE(QDir(lockFile).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

namespace {

// A folder of its own for a lock file, with a plant of `kind` ("symlink" or none) at its name
// that leads to a foreign file; the foreign file's path in `foreign`.
QString lockFolder(const QString &label, QString *foreign)
{
    const QString folder = TestSandbox::current().path(QStringLiteral("locks-") + label);
    *foreign = TestSandbox::current().path(QStringLiteral("foreign-lock-") + label);
    // The lock removes what it finds at its name: only ever in the sandbox.
    const QString violation = sandboxViolation({folder, *foreign});
    if (!violation.isEmpty())
        qFatal("%s", qPrintable(violation));
    QDir().mkpath(folder);
    QFile file(*foreign);
    if (file.open(QIODevice::WriteOnly))
        file.write("mine\n");
    return folder;
}

} // namespace

// The lock's folder swapped for a link once it is held, the link leading to a folder with a
// plant at the lock file's name: the lock file is made in the held folder, where it went, and
// the plant the link leads to, and what it leads to, stay as they were.
void tst_SingleApplication::lockFileMadeInTheHeldFolder()
{
    QString foreign;
    const QString folder = lockFolder(QStringLiteral("held"), &foreign);
    const QString moved = folder + QStringLiteral("-moved");
    const QString theirs = TestSandbox::current().path(QStringLiteral("theirs-locks"));
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(QFile::link(foreign, theirs + QStringLiteral("/x-lockfile")));
    bool swapped = false;
    HeldFolder::setRaceHookForTest([&](const QString &path) {
        if (swapped || path != folder)
            return;
        swapped = QDir().rename(folder, moved) && QFile::link(theirs, folder);
    });
    auto unhook = qScopeGuard([] { HeldFolder::setRaceHookForTest(nullptr); });
    InstanceLock lock(folder + QStringLiteral("/x-lockfile"));
    QVERIFY(lock.tryLock());
    HeldFolder::setRaceHookForTest(nullptr);
    QVERIFY(swapped);
    QVERIFY(S_ISREG(entryStatus(moved + QStringLiteral("/x-lockfile")).st_mode));
    QCOMPARE(QDir(theirs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             QStringList {QStringLiteral("x-lockfile")});
    QVERIFY(S_ISLNK(entryStatus(theirs + QStringLiteral("/x-lockfile")).st_mode));
    QCOMPARE(readAll(foreign), QByteArray("mine\n"));
}

// A hard link to a foreign file put at the name between the plant's removal and the creation
// of the lock file: nothing is locked, nothing removed, and the start says so.
void tst_SingleApplication::hardLinkPlantedBeforeTheCreate()
{
    QString foreign;
    const QString folder = lockFolder(QStringLiteral("late-link"), &foreign);
    const QString lockFile = folder + QStringLiteral("/x-lockfile");
    QVERIFY(QFile::link(foreign + QStringLiteral("-missing"), lockFile));
    int planted = 0;
    HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
        if (moment == HeldFolder::BeforeCreate && path == lockFile
            && ::link(QFile::encodeName(foreign).constData(),
                      QFile::encodeName(lockFile).constData())
                == 0)
            ++planted;
    });
    auto unhook = qScopeGuard([] { HeldFolder::setMomentHookForTest(nullptr); });
    LogCapture log;
    InstanceLock lock(lockFile);
    QVERIFY(!lock.tryLock());
    HeldFolder::setMomentHookForTest(nullptr);
    QCOMPARE(planted, 1);
    QVERIFY2(log.messages().contains(
                 QStringLiteral("QtSingleApplication: lock file \"%1\" has other hard links "
                                "again: not locked")
                     .arg(lockFile)),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    QCOMPARE(entryStatus(foreign).st_nlink, nlink_t(2));
    QCOMPARE(readAll(foreign), QByteArray("mine\n"));
    // Not locked: another process may still lock the foreign file.
    const int fd = ::open(QFile::encodeName(foreign).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    QCOMPARE(::fcntl(fd, F_GETLK, &probe), 0);
    ::close(fd);
    QCOMPARE(probe.l_type, short(F_UNLCK));
}

// Another start holds the folder's turn for longer than a start waits for it: the plant stays
// as it is, and the start gives up the lock with a line.
void tst_SingleApplication::turnHeldPastItsWait()
{
    QString foreign;
    const QString folder = lockFolder(QStringLiteral("turn"), &foreign);
    const QString lockFile = folder + QStringLiteral("/x-lockfile");
    QVERIFY(QFile::link(foreign, lockFile));
    const int turn = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(turn >= 0);
    auto release = qScopeGuard([turn] { ::close(turn); });
    QCOMPARE(::flock(turn, LOCK_EX | LOCK_NB), 0);
    LogCapture log;
    InstanceLock lock(lockFile);
    QVERIFY(!lock.tryLock());
    const QString line
        = QStringLiteral("QtSingleApplication: lock file \"%1\" is a link, cannot be replaced: ")
              .arg(lockFile);
    QCOMPARE(log.messages().filter(line).size(), 1);
    QVERIFY(S_ISLNK(entryStatus(lockFile).st_mode));
    QCOMPARE(QFile::symLinkTarget(lockFile), foreign);
    QCOMPARE(readAll(foreign), QByteArray("mine\n"));
}

// More connections refused at once than an interval gives lines to: exactly that many lines,
// then one line at the interval's end that counts the rest.
void tst_SingleApplication::dropLinesOfOneInterval()
{
    const QString id = QStringLiteral("qrv-test-drop-lines");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    const int extra = 3;
    const int count = QtLocalPeer::dropLinesPerInterval + extra;
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket *client = clients.back().get();
        connect(client, &QLocalSocket::connected, this,
                [client] { client->write(lengthHeader(MessageFrame::maxPayloadSize + 1)); });
        client->connectToServer(QtLocalPeer::serverNameFor(id));
    }
    const QString refused = QStringLiteral("QtSingleApplication: message refused");
    const QString counted
        = QStringLiteral("QtSingleApplication: %1 more connections dropped in the last %2 s")
              .arg(extra)
              .arg(QtLocalPeer::dropLogIntervalMs / 1000);
    QTRY_VERIFY_WITH_TIMEOUT(owner.log().contains(counted),
                             QtLocalPeer::dropLogIntervalMs + 10000);
    QCOMPARE(owner.log().filter(refused).size(), QtLocalPeer::dropLinesPerInterval);
    QCOMPARE(owner.log().filter(QStringLiteral("more connections dropped")).size(), 1);
}

// A whole message followed at once by a large blob: the message is taken and answered, the
// blob is neither read as a message nor held.
void tst_SingleApplication::wholeFrameAndABlobInOneWrite()
{
    const QString id = QStringLiteral("qrv-test-frame-blob");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    QLocalSocket client;
    client.connectToServer(QtLocalPeer::serverNameFor(id));
    QVERIFY(client.waitForConnected(5000));
    client.write(MessageFrame::encode("raise_window_noop") + QByteArray(1 << 20, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), 1, 10000);
    // The owner closes the connection once it answered; what the blob still sends goes nowhere.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(owner.lines().filter(QStringLiteral("received")).size(), 1);
    QVERIFY2(owner.log().filter(QStringLiteral("QtSingleApplication:")).isEmpty(),
             qPrintable(owner.log().join(QLatin1Char('\n'))));
    Helper second(id, TestSandbox::current().root(), {QStringLiteral("--send")});
    QVERIFY(second.process().waitForFinished(10000));
    QCoreApplication::processEvents();
    QCOMPARE(second.lines(), QStringList {QStringLiteral("acknowledged")});
}

// Peers that sent a whole message and never close are answered and let go by the owner, and no
// longer read: as many stalled peers as the bound allows come after them and none of them is
// dropped for a newer one.
void tst_SingleApplication::finishedPeersTakeNoPlace()
{
    const QString id = QStringLiteral("qrv-test-finished-peers");
    Helper owner(id, TestSandbox::current().root());
    QTRY_VERIFY_WITH_TIMEOUT(!owner.lines().isEmpty(), 10000);
    const int bound = QtLocalPeer::maxReadingConnections;
    std::vector<std::unique_ptr<QLocalSocket>> finished;
    for (int i = 0; i < bound; ++i) {
        finished.push_back(std::make_unique<QLocalSocket>());
        finished.back()->connectToServer(QtLocalPeer::serverNameFor(id));
        QVERIFY(finished.back()->waitForConnected(5000));
        finished.back()->write(MessageFrame::encode("raise_window_noop"));
        QVERIFY(finished.back()->waitForBytesWritten(5000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(owner.count(QStringLiteral("received raise_window_noop")), bound,
                              10000);
    for (const auto &peer : finished)
        QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QLocalSocket::UnconnectedState, 5000);
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    int closed = 0;
    for (int i = 0; i < bound; ++i) {
        stalled.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket *client = stalled.back().get();
        connect(client, &QLocalSocket::disconnected, this, [&closed] { ++closed; });
        client->connectToServer(QtLocalPeer::serverNameFor(id));
        QVERIFY(client->waitForConnected(5000));
        client->write(lengthHeader(17).left(2));
        QVERIFY(client->waitForBytesWritten(5000));
    }
    // Well before the deadline: every stalled peer is still being read.
    QTest::qWait(1000);
    QCOMPARE(closed, 0);
    QVERIFY2(owner.log().filter(QStringLiteral("dropped unfinished")).isEmpty(),
             qPrintable(owner.log().join(QLatin1Char('\n'))));
}

QRV_TEST_MAIN(tst_SingleApplication)
#include "tst_singleapplication.moc"
