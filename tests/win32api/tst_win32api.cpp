/*
 * Checks GetModuleFileNameW as reached through win32api.h. With a large buffer it must return the
 * canonical path of the running executable, its length and a terminator, and leave the last error
 * at ERROR_SUCCESS. With a buffer short by zero units, by one unit, or only one unit long, it must
 * follow the Win32 truncation contract and write nothing past the size it was given.
 */
#include "testsandbox.h"
#include "win32api.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtTest>

#include <vector>

class tst_Win32Api : public QObject
{
    Q_OBJECT

private slots:
    void moduleFileNameFits();
    void moduleFileNameTruncates_data();
    void moduleFileNameTruncates();
};

void tst_Win32Api::moduleFileNameFits()
{
    // The buffer is filled with '#' first, so a missing terminator at index length would show as
    // '#' rather than as a zero that happened to be there.
    std::vector<WCHAR> buffer(4096, L'#');
    // A nonzero last error is set first, so the final check shows that the call itself set
    // ERROR_SUCCESS.
    SetLastError(12345);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QCOMPARE(int(length), expected.size());
    QCOMPARE(buffer[length], L'\0');
    QCOMPARE(QString::fromWCharArray(buffer.data(), int(length)), expected);
    QCOMPARE(GetLastError(), DWORD(ERROR_SUCCESS));
}

void tst_Win32Api::moduleFileNameTruncates_data()
{
    QTest::addColumn<int>("shortBy"); // buffer size relative to the path's length
    QTest::newRow("room-for-text-but-not-zero") << 0;
    QTest::newRow("one-short") << 1;
    QTest::newRow("one-unit") << -1;
}

void tst_Win32Api::moduleFileNameTruncates()
{
    QFETCH(int, shortBy);
    const QString full = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Example: a 40-character path with shortBy 1 gives size 39, so 38 characters and a NUL are
    // expected. shortBy 0 leaves room for the text but not the NUL, and -1 stands for a one-unit
    // buffer that holds only the terminator.
    const DWORD size = shortBy < 0 ? 1 : DWORD(full.size() - shortBy);
    // Eight spare '#' units past size let the last check see any write beyond the size passed to
    // the call.
    std::vector<WCHAR> buffer(size + 8, L'#');
    const DWORD result = GetModuleFileNameW(nullptr, buffer.data(), size);
    // The Win32 contract: cut to size - 1 characters, terminated, size returned.
    QCOMPARE(result, size);
    QCOMPARE(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    QCOMPARE(buffer[size - 1], L'\0');
    QCOMPARE(QString::fromWCharArray(buffer.data(), int(size - 1)), full.left(int(size - 1)));
    QCOMPARE(buffer[size], L'#'); // nothing written past the buffer
}

QRV_TEST_MAIN(tst_Win32Api)
#include "tst_win32api.moc"
