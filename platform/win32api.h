#pragma once

// The Win32 calls the program makes. On Windows this is the Windows headers themselves; elsewhere
// it declares stand-ins with the same names, types and contracts, written from the documented
// behaviour and answering from the local system. Text crosses to Qt only through
// QString::fromWCharArray / toWCharArray, which handle wchar_t of either width.

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

#include <cstdint>

typedef wchar_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef std::uint32_t DWORD;
typedef int BOOL;
typedef void *HANDLE;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI

#define ERROR_SUCCESS 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INSUFFICIENT_BUFFER 122L

// The path of the running executable (hModule null). When the buffer is too small the path is
// cut to nSize - 1 characters plus a terminating zero, nSize is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER; otherwise the length without the zero is returned. 0 on failure.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

#endif
