#pragma once

#include <QString>

// Files the program writes into folders that other processes of the user may write too: the
// name is never followed as a link, so whatever another process planted there cannot make the
// program write into a file elsewhere. Each call hands back a C runtime descriptor for
// QFile::open(int, ...) with QFileDevice::AutoCloseHandle.
namespace NoFollowFile {

struct Opened
{
    int descriptor = -1; // -1: not opened, see reason
    // Opened, but not used: the entry is a link, or a file with other hard links.
    bool refused = false;
    QString reason;
};

// Removes whatever entry lies at `path` as itself (a link as the link, a file with other hard
// links as this one name; a folder stays and fails the call), then creates the file anew
// for writing, never through a link: a name that is taken again by then fails the call too.
Opened createNew(const QString &path);

// Opens `path` for appending, created when missing, without following a link. A link, or a
// file with other hard links, is refused: `refused` is set and the descriptor closed again.
Opened openForAppend(const QString &path);

} // namespace NoFollowFile
