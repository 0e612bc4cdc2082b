#pragma once

// The user's Windows UI language. On Windows this is the system's own GetUserDefaultUILanguage;
// elsewhere a stand-in derives the language id from the process's locale environment.

#include "win32api.h"

#if !defined(_WIN32)

#include <cstdint>

typedef std::uint16_t WORD;
typedef WORD LANGID;

// The language id (primary language in the low 10 bits, sublanguage above) of the locale named
// by LC_ALL, else LC_MESSAGES, else LANG, the first of them that is set and not empty. A locale
// that names no language Windows knows here ("C", "POSIX", none at all) gives 0x007F, the
// invariant language.
LANGID WINAPI GetUserDefaultUILanguage();

#endif
