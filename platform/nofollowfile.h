#pragma once

#include <QString>

class HeldFolder;

// Files the program writes into folders that other processes of the user may write too. Each
// is one entry `name` of a folder held open (HeldFolder): it is reached relative to that handle,
// so that neither a link at the name nor a link put in place of a folder above it once the
// folder is held can make the program write into a file elsewhere. Each call hands back a C
// runtime descriptor for QFile::open(int, ...) with QFileDevice::AutoCloseHandle.
namespace NoFollowFile {

struct Opened
{
    int descriptor = -1; // -1: not opened, see reason
    // Not used: the entry is a link, a file with other hard links, or no regular file.
    bool refused = false;
    QString reason;
};

// Removes whatever entry lies at `name` of `folder` as itself (a link as the link, a file with
// other hard links as this one name; a folder stays and fails the call), then creates the file
// anew for writing, never through a link: a name that is taken again by then fails the call too.
Opened createNew(const HeldFolder &folder, const QString &name);

// Opens the entry `name` of `folder` for appending, created when missing, without following a
// link and without waiting. A link, a file with other hard links, or anything but a regular
// file (a FIFO, a device, a socket, a folder) is refused: `refused` is set and no descriptor is
// handed back.
Opened openForAppend(const HeldFolder &folder, const QString &name);

} // namespace NoFollowFile
