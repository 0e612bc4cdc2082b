#pragma once

#include "nativepath.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDir;
class ProductConfig;

// Removes the launcher product from the machine: one run, start to end on the calling thread
// (a worker of the global thread pool), its advance told through a callback. Every removal is
// tried once and passes the removal guard; nothing stops the run.
class UnInstallEngine
{
public:
    // The two choices of the confirmation page, read on the GUI thread when the run starts.
    struct Choices
    {
        bool removeGameRes = false;
        bool removeUserData = true;
    };

    using Progress = std::function<void(int value)>;

    // The whole run; `progress` gets 20, 30, 40, 60, 75, 95 and, a second later, 100.
    static void run(const QString &installDir, const Choices &choices, const Progress &progress);

    // Deletes every link on the desktop that leads to the file `launcher` is the identity of,
    // whatever path text the link names it by.
    static void removeDesktopLinksTo(const NativePath::FileIdentity &launcher);
    // Deletes what lies in `path`, recursively, except the entries in `keepList` (native
    // absolute paths) and everything under them. Links are removed as entries of their own.
    static void removeDirContentsExcept(const QString &path, const QStringList &keepList);
    // True when no file (and no link) lies anywhere in the tree; a missing directory gives true.
    static bool dirHasNoFiles(const QDir &dir);

    // The user-data path as composed with Windows separators (and the doubled slash of the
    // channel level), rooted at `appData`.
    static QString userDataPath(const ProductConfig &config, const QString &appData);
};
