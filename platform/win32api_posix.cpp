/*
 * Stands in for GetModuleFileNameW and the last-error calls off Windows. The path is read from the
 * /proc/self/exe link, and every return of GetModuleFileNameW records its outcome for
 * GetLastError.
 */
#include "win32api.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {
// Kept per thread, so one thread's error never shows in another's GetLastError.
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError()
{
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    if (hModule != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (path.isEmpty()) {
        SetLastError(static_cast<DWORD>(errno));
        return 0;
    }
    if (nSize == 0 || lpFilename == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Room for surrogate pairs where wchar_t is 16 bits wide.
    std::vector<wchar_t> wide(static_cast<size_t>(path.size()) * 2 + 1);
    const DWORD length = static_cast<DWORD>(path.toWCharArray(wide.data()));
    // A length equal to nSize is too small as well, because the zero needs a slot. With nSize 5
    // and a 5-character path, 4 characters are copied and 5 is returned.
    if (length >= nSize) {
        std::copy_n(wide.data(), nSize - 1, lpFilename);
        lpFilename[nSize - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::copy_n(wide.data(), length, lpFilename);
    lpFilename[length] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return length;
}
