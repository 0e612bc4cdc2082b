#include "systemstatus.h"
#include "testsandbox.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

std::vector<wchar_t> wide(const QString &text)
{
    std::vector<wchar_t> buffer(static_cast<size_t>(text.size()) * 2 + 1, L'\0');
    text.toWCharArray(buffer.data());
    return buffer;
}

} // namespace

// The memory and disk stand-ins keep the contracts the program relies on.
class tst_SystemStatus : public QObject
{
    Q_OBJECT

private slots:
    void memoryStatus();
    void memoryStatusNeedsItsLength();
    void diskSpaceOfADirectory();
    void diskSpaceFailsForWhatIsNoDirectory_data();
    void diskSpaceFailsForWhatIsNoDirectory();
};

void tst_SystemStatus::memoryStatus()
{
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    QCOMPARE(sizeof(status), size_t(64));
    QVERIFY(GlobalMemoryStatusEx(&status));
    QVERIFY(status.ullTotalPhys > 0);
    QVERIFY(status.ullAvailPhys > 0);
    QVERIFY(status.ullAvailPhys <= status.ullTotalPhys);
    QVERIFY(status.dwMemoryLoad <= 100);
}

void tst_SystemStatus::memoryStatusNeedsItsLength()
{
    MEMORYSTATUSEX status = {};
    status.dwLength = 0;
    QVERIFY(!GlobalMemoryStatusEx(&status));
    QCOMPARE(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    QCOMPARE(status.ullTotalPhys, DWORDLONG(0));
}

void tst_SystemStatus::diskSpaceOfADirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<wchar_t> path = wide(dir.path());
    ULARGE_INTEGER caller = {};
    ULARGE_INTEGER total = {};
    ULARGE_INTEGER free = {};
    QVERIFY(GetDiskFreeSpaceExW(path.data(), &caller, &total, &free));
    QVERIFY(total.QuadPart > 0);
    QVERIFY(free.QuadPart <= total.QuadPart);
    QVERIFY(caller.QuadPart <= free.QuadPart);
    // Any output may be left out.
    QVERIFY(GetDiskFreeSpaceExW(path.data(), nullptr, &total, nullptr));
}

void tst_SystemStatus::diskSpaceFailsForWhatIsNoDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing/deeper");
    QTest::newRow("a file") << QStringLiteral("file.txt");
    QTest::newRow("empty") << QString();
}

void tst_SystemStatus::diskSpaceFailsForWhatIsNoDirectory()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::vector<wchar_t> path = wide(name.isEmpty() ? QString() : dir.filePath(name));
    ULARGE_INTEGER total = {};
    total.QuadPart = 7;
    QVERIFY(!GetDiskFreeSpaceExW(path.data(), nullptr, &total, nullptr));
    QVERIFY(GetLastError() != ERROR_SUCCESS);
    QCOMPARE(total.QuadPart, ULONGLONG(7));
}

QRV_TEST_MAIN(tst_SystemStatus)
#include "tst_systemstatus.moc"
