#pragma once

// What one entry's name is, the one rule for it, without Qt: a text that names exactly one entry
// of a folder, never the folder itself, the one above or an entry further down.

#include <cstddef>

// As Windows takes a name: not empty, "." or "..", no "\" or "/", no ":" (which names a stream
// of a file) and no NUL. The product's folders are Windows folders, so the texts it composes into
// their paths (the configuration's levels) are judged by this rule on every system.
template <class Char>
bool isWindowsEntryName(const Char *name, std::size_t length)
{
    if (length == 0 || length > 32767 || (name[0] == Char('.') && length == 1)
        || (length == 2 && name[0] == Char('.') && name[1] == Char('.')))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const Char c = name[i];
        if (c == Char('\\') || c == Char('/') || c == Char(':') || c == Char(0))
            return false;
    }
    return true;
}

// As this system takes the name of an entry it lists: on Windows the rule above; elsewhere only
// "/" and NUL end a name (a listed name may hold "\" or ":").
template <class Char>
bool isEntryName(const Char *name, std::size_t length)
{
#ifdef _WIN32
    return isWindowsEntryName(name, length);
#else
    if (length == 0 || (name[0] == Char('.') && length == 1)
        || (length == 2 && name[0] == Char('.') && name[1] == Char('.')))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] == Char('/') || name[i] == Char(0))
            return false;
    }
    return true;
#endif
}
