/*
 * Resolves Windows known folders through the shell, reports them with forward slashes, and drops
 * any that the machine lacks. It also collects the computer's names in six naming formats. The
 * functions in SystemFolders only choose which folder IDs to ask for. knownFolder does each
 * lookup, and knownFolders drops the empty answers.
 */
#include "systemfolders.h"

#include <QDir>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace {

// Empty when the machine has no such folder.
QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString result;
    // KF_FLAG_DONT_VERIFY returns the folder's path without first checking that it exists on disk.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        result = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // Runs whether or not the lookup succeeded, because the shell may hand back memory even on
    // failure; CoTaskMemFree ignores a null pointer.
    CoTaskMemFree(path);
    return result;
}

QStringList knownFolders(std::initializer_list<const KNOWNFOLDERID *> ids)
{
    QStringList folders;
    for (const KNOWNFOLDERID *id : ids)
        folders << knownFolder(*id);
    // Removes the empty strings that knownFolder returns for missing folders, so the list holds
    // only found paths and may be empty.
    folders.removeAll(QString());
    return folders;
}

// Empty when the computer has no name of that kind (no DNS domain, for one).
QString computerName(COMPUTER_NAME_FORMAT format)
{
    DWORD size = 0;
    // The sizing call with a null buffer must fail with ERROR_MORE_DATA and set size to the length
    // including the terminating null. Any other outcome means there is no name of that format.
    if (GetComputerNameExW(format, nullptr, &size) || GetLastError() != ERROR_MORE_DATA
        || size == 0)
        return QString();
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(format, &name[0], &size))
        return QString();
    // On success the second call sets size to the length without the null, so this resize drops
    // the terminator.
    name.resize(size);
    return QString::fromStdWString(name);
}

} // namespace

namespace SystemFolders {

QStringList userStandardFolders()
{
    return knownFolders({&FOLDERID_Desktop, &FOLDERID_Documents, &FOLDERID_Downloads,
                         &FOLDERID_Pictures, &FOLDERID_Music, &FOLDERID_Videos,
                         &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData, &FOLDERID_StartMenu,
                         &FOLDERID_Programs, &FOLDERID_Startup});
}

QStringList operatingSystemFolders()
{
    return knownFolders({&FOLDERID_Windows});
}

QStringList sharedRoots()
{
    return knownFolders({&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData,
                         &FOLDERID_UserProfiles});
}

QString profilesFolder()
{
    return knownFolder(FOLDERID_UserProfiles);
}

QString currentProfile()
{
    return knownFolder(FOLDERID_Profile);
}

QStringList sharedProfiles()
{
    return knownFolders({&FOLDERID_Public});
}

QStringList computerNames()
{
    QStringList names;
    for (COMPUTER_NAME_FORMAT format :
         {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified,
          ComputerNamePhysicalNetBIOS, ComputerNamePhysicalDnsHostname,
          ComputerNamePhysicalDnsFullyQualified}) {
        const QString name = computerName(format);
        // Several formats often give the same name in different case, so duplicates are compared
        // without case and the first spelling found is kept.
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

} // namespace SystemFolders
