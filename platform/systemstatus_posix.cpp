/*
 * Implements, for non-Windows builds, the two Windows calls that systemstatus.h declares, filling
 * Windows-shaped structures from sysinfo, /proc/meminfo and statvfs. Both follow the Windows
 * convention of returning TRUE or FALSE and setting the last error. On success that error is
 * ERROR_SUCCESS; on failure it is a Windows code or the errno of the failed call.
 */
#include "systemstatus.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

namespace {

// MemAvailable of /proc/meminfo in bytes: what Windows calls available physical memory
// (free plus reclaimable caches). 0 when the kernel does not tell.
DWORDLONG availableFromMeminfo()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (!line.startsWith("MemAvailable:"))
            continue;
        // Skips the 13 characters of "MemAvailable:". A rest of "   16384 kB" simplifies to "16384
        // kB", whose first word is the count in KiB, so 16384 becomes 16777216 bytes.
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const DWORDLONG kib = parts.value(0).toULongLong(&ok);
        return ok ? kib * 1024 : 0;
    }
    return 0;
}

} // namespace

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer)
{
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info;
    if (sysinfo(&info) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    // mem_unit is the size in bytes of each sysinfo figure; a 0 is taken as 1 so the totals are
    // not zeroed.
    const DWORDLONG unit = info.mem_unit ? info.mem_unit : 1;
    const DWORDLONG total = DWORDLONG(info.totalram) * unit;
    DWORDLONG avail = availableFromMeminfo();
    // Falls back to free plus buffer memory when MemAvailable is missing or claims more than the
    // total.
    if (avail == 0 || avail > total)
        avail = DWORDLONG(info.freeram + info.bufferram) * unit;
    const DWORDLONG swapTotal = DWORDLONG(info.totalswap) * unit;
    const DWORDLONG swapFree = DWORDLONG(info.freeswap) * unit;

    // Integer division truncates the available share, so the load rounds up. For example, 16 GiB
    // total with 4 GiB available gives 100 - 25 = 75. A zero total gives load 0 instead of a
    // division by zero.
    lpBuffer->dwMemoryLoad = total ? static_cast<DWORD>(100 - (avail * 100) / total) : 0;
    lpBuffer->ullTotalPhys = total;
    lpBuffer->ullAvailPhys = avail;
    // The page-file figures count physical memory plus swap, as Windows's commit figures do.
    lpBuffer->ullTotalPageFile = total + swapTotal;
    lpBuffer->ullAvailPageFile = avail + swapFree;
    // A 64-bit process's user address space on Windows: 128 TiB.
    lpBuffer->ullTotalVirtual = DWORDLONG(1) << 47;
    // No per-process figure is measured, so the whole address space is reported as available; the
    // extended figure is 0, as Windows leaves it.
    lpBuffer->ullAvailVirtual = lpBuffer->ullTotalVirtual;
    lpBuffer->ullAvailExtendedVirtual = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName,
                                PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes)
{
    const QString path
        = lpDirectoryName ? QString::fromWCharArray(lpDirectoryName) : QStringLiteral(".");
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!info.isDir()) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    struct statvfs fs;
    if (statvfs(QFile::encodeName(path).constData(), &fs) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    // statvfs counts blocks in f_frsize units, falling back to f_bsize when that is 0. f_bavail is
    // the free space open to unprivileged callers, and f_bfree also counts blocks reserved for
    // root.
    const ULONGLONG block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    if (lpFreeBytesAvailableToCaller)
        lpFreeBytesAvailableToCaller->QuadPart = ULONGLONG(fs.f_bavail) * block;
    if (lpTotalNumberOfBytes)
        lpTotalNumberOfBytes->QuadPart = ULONGLONG(fs.f_blocks) * block;
    if (lpTotalNumberOfFreeBytes)
        lpTotalNumberOfFreeBytes->QuadPart = ULONGLONG(fs.f_bfree) * block;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
