#pragma once

#include <QDir>
#include <QString>
#include <QtGlobal>

// Paths as the file system of each side spells them. The program composes some paths with
// backslashes, as Windows does; they pass toLocalPath before they reach the file system. Paths
// that Windows compares without regard to letter case are compared by samePath, so each side
// keeps its own rule.
namespace NativePath {

// A path composed with backslashes, in the form the local file system takes: every backslash
// becomes "/" here; unchanged on Windows, where both separators are taken.
QString toLocalPath(const QString &composed);

// The letter-case rule of the local file system's path names.
Qt::CaseSensitivity caseSensitivity();

// Whether two paths name the same entry by their text: both are cleaned (separators, "." and
// ".." levels, a trailing separator) and then compared with caseSensitivity(). Links are not
// resolved and the entries need not exist.
inline bool samePath(const QString &a, const QString &b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), caseSensitivity())
        == 0;
}

// The path of the entry as the file system resolves it, with the links and junctions of the
// folders above it resolved and the entry itself taken as it is (a link stays the link). On
// Windows this is the final path of the entry opened without following its last link, so that
// trailing dots, short names, "\\?\" prefixes and junctions come out as the one spelling the
// system uses. Empty when the folder above the entry does not exist.
QString finalPath(const QString &path);

// Whether an absolute path here begins at a drive letter or a share ("C:\\", "\\\\server\\share"),
// as on Windows, where every other form names a device namespace or no place at all.
bool pathsBeginAtADrive();

// What names one file or folder whatever the path that leads to it: device and inode here,
// volume serial number and file index on Windows. Links are followed.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 index = 0;
    quint64 indexHigh = 0; // Windows' file ids have 128 bits
    bool valid = false;

    bool operator==(const FileIdentity &other) const
    {
        return valid && other.valid && volume == other.volume && index == other.index
            && indexHigh == other.indexHigh;
    }
};
// Invalid when the entry cannot be reached.
FileIdentity fileIdentity(const QString &path);

#if !defined(_WIN32)
// Test hook: compare as Windows does (without regard to letter case) while set.
void setCaseInsensitiveForTest(bool insensitive);
#endif

} // namespace NativePath
