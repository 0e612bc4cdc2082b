/*
 * Implements HeldFolder on Windows by handing each decision to the WinFiles core and only
 * converting around it: QString names become wide strings, core handles are wrapped in shared
 * Handle objects, and core kinds and identities are mapped to HeldFolder's. The openers (open,
 * openAnchor, anchorBelow, child) fill m_kind, m_name, m_parent and m_self from what the core
 * returns. A child's m_parent is the same shared Handle as its parent's m_self, so the folder
 * above stays open while any child lives. The removal methods build a core observer that reports
 * failures under this holder's path text.
 */
#include "heldfolder.h"

#include "finalpath_win.h"
#include "winfiles.h"

#include <QDebug>
#include <QDir>

// The Qt face of the Windows file code (winfiles.h): names and paths are converted here, the
// decisions are the core's.

struct HeldFolder::Handle
{
    // Takes over the core handle; HeldFolder holds it through a shared_ptr so several holders can
    // share one open folder.
    explicit Handle(WinFiles::Handle handle)
        : handle(std::move(handle))
    { }

    WinFiles::Handle handle;
};

namespace {

// QString is UTF-16, as the system's names are: the conversions are exact.
std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

QString text(const std::wstring &wide)
{
    return QString::fromStdWString(wide);
}

// Gives nullptr when no Handle is held, so an empty m_self or m_parent reaches the core as a null
// HANDLE.
HANDLE handleOf(const std::shared_ptr<HeldFolder::Handle> &handle)
{
    return handle ? handle->handle.get() : nullptr;
}

// An empty core handle becomes an empty pointer, which is what the methods below test to mean that
// nothing is held.
std::shared_ptr<HeldFolder::Handle> shared(WinFiles::Handle handle)
{
    if (!handle)
        return nullptr;
    return std::make_shared<HeldFolder::Handle>(std::move(handle));
}

// Failed and any value outside the listed cases both map to HeldFolder::Failed.
HeldFolder::Kind kindOf(WinFiles::Kind kind)
{
    switch (kind) {
    case WinFiles::Kind::Missing:
        return HeldFolder::Missing;
    case WinFiles::Kind::Folder:
        return HeldFolder::Folder;
    case WinFiles::Kind::Link:
        return HeldFolder::Link;
    case WinFiles::Kind::File:
        return HeldFolder::File;
    case WinFiles::Kind::Failed:
        break;
    }
    return HeldFolder::Failed;
}

// The reverse of kindOf, used so removeSelf can tell the core what this holder opened.
WinFiles::Kind coreKind(HeldFolder::Kind kind)
{
    switch (kind) {
    case HeldFolder::Missing:
        return WinFiles::Kind::Missing;
    case HeldFolder::Folder:
        return WinFiles::Kind::Folder;
    case HeldFolder::Link:
        return WinFiles::Kind::Link;
    case HeldFolder::File:
        return WinFiles::Kind::File;
    case HeldFolder::Failed:
        break;
    }
    return WinFiles::Kind::Failed;
}

NativePath::FileIdentity identityOf(const WinFiles::Identity &identity)
{
    NativePath::FileIdentity converted;
    converted.volume = identity.volume;
    converted.index = identity.index;
    // indexHigh is copied as well: the identity has more than a volume and one index here.
    converted.indexHigh = identity.indexHigh;
    converted.valid = identity.valid;
    return converted;
}

// The core's observer for `observer`, the path texts starting at `path`. A subtree left for want
// of handles is logged whether or not anyone observes; the test hook is passed on only when set.
WinFiles::Observer coreObserver(const HeldFolder::Observer *observer, std::function<QString()> path)
{
    WinFiles::Observer core;
    // The path function is kept and called each time the core asks, so the text is composed only
    // on demand.
    core.path = [path] {
        return wide(path());
    };
    core.failed = [observer](const std::wstring &where, WinFiles::Failure failure) {
        const QString text = QString::fromStdWString(where);
        if (failure == WinFiles::Failure::OutOfHandles)
            qWarning().noquote() << "Removal left, no handle to enter:" << text;
        if (observer && observer->failed)
            observer->failed(text, HeldFolder::failureOf(failure));
    };
    if (HeldFolder::raceHookIsSet()) {
        core.checkpoint = [](const std::wstring &where) {
            HeldFolder::raceCheckpoint(QString::fromStdWString(where));
        };
    }
    return core;
}

} // namespace

HeldFolder::HeldFolder() = default;
HeldFolder::~HeldFolder() = default;
HeldFolder::HeldFolder(HeldFolder &&other) noexcept = default;
HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept = default;

HeldFolder HeldFolder::open(const QString &path)
{
    HeldFolder held;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    held.setPath(cleaned);
    // Separators go back to native form only for the call; the stored path keeps the forward
    // slashes of the cleaned text.
    WinFiles::Opened opened = WinFiles::open(wide(QDir::toNativeSeparators(cleaned)));
    held.m_kind = kindOf(opened.kind);
    held.m_name = text(opened.name);
    held.m_parent = shared(std::move(opened.parent));
    held.m_self = shared(std::move(opened.self));
    // The checkpoint fires only for a folder that has a folder above it.
    if (held.m_kind == Folder && held.m_parent && raceHookIsSet())
        raceCheckpoint(held.path());
    return held;
}

HeldFolder HeldFolder::openAnchor(const QString &path)
{
    HeldFolder held;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    held.setPath(cleaned);
    // holdAnchor fills the kind and handles; the path was set first so a failed anchor still
    // carries its text.
    held.holdAnchor(WinFiles::openAnchor(wide(QDir::toNativeSeparators(cleaned))));
    return held;
}

HeldFolder HeldFolder::anchorBelow(const QStringList &levels) const
{
    HeldFolder held;
    held.setChildPath(*this, levels.join(QLatin1Char('/')));
    std::vector<std::wstring> names;
    for (const QString &level : levels)
        names.push_back(wide(level));
    const HANDLE folder = handleOf(m_self);
    // Checked after the names are converted; a failure still keeps the joined child path for
    // reports.
    if (!folder || m_kind != Folder) {
        held.m_kind = Failed;
        return held;
    }
    held.holdAnchor(WinFiles::openAnchorBelow(folder, names));
    return held;
}

void HeldFolder::holdAnchor(WinFiles::Opened &&opened)
{
    m_kind = kindOf(opened.kind);
    m_self = shared(std::move(opened.self));
    // Without a folder above, m_parent stays empty and m_name keeps its earlier value, so
    // removeSelf later hands the core a null parent handle.
    if (opened.parent) {
        m_parent = shared(std::move(opened.parent));
        m_name = text(opened.name);
    }
    if (m_kind == Folder && raceHookIsSet())
        raceCheckpoint(path());
}

HeldFolder HeldFolder::child(const QString &name) const
{
    HeldFolder held;
    held.setChildPath(*this, name);
    held.m_name = name;
    const HANDLE folder = handleOf(m_self);
    if (!folder) {
        held.m_kind = Failed;
        return held;
    }
    // Set before the open, so a Missing, Link or File child still has the folder above for
    // identity and removeSelf.
    held.m_parent = m_self;
    WinFiles::Child child = WinFiles::openChild(folder, wide(name));
    held.m_kind = kindOf(child.kind);
    held.m_self = shared(std::move(child.self));
    if (held.m_kind == Folder && raceHookIsSet())
        raceCheckpoint(held.path());
    return held;
}

HeldFolder HeldFolder::child(const Entry &entry) const
{
    // Only the name is used; the entry's type and hidden flag are not passed on.
    return child(entry.name);
}

QString HeldFolder::nativeFinalPath() const
{
    if (m_kind == Folder)
        return finalPathOf(handleOf(m_self));
    const QString folder = finalPathOf(handleOf(m_parent));
    if (folder.isEmpty())
        return QString();
    // Avoids a doubled slash: a folder text "C:/" with name "a" gives "C:/a", while "C:/x" gives
    // "C:/x/a".
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + m_name)
                                             : QString(folder + QLatin1Char('/') + m_name);
}

NativePath::FileIdentity HeldFolder::identity() const
{
    if (m_kind == Folder)
        return identityOf(WinFiles::identityOf(handleOf(m_self)));
    // Missing gives an invalid identity with no query; Link, File and Failed holders are asked
    // about by name in the folder above.
    if (m_kind == Missing)
        return NativePath::FileIdentity();
    return identityOf(WinFiles::identityAt(handleOf(m_parent), wide(m_name)));
}

QVector<HeldFolder::Entry> HeldFolder::entries(bool *ok) const
{
    QVector<Entry> result;
    WinFiles::Listing listing;
    // A holder that is not a Folder leaves the listing empty, so the result is empty and *ok is
    // false.
    const bool listed = m_kind == Folder && WinFiles::list(handleOf(m_self), &listing);
    if (ok)
        *ok = listed;
    result.reserve(int(listing.size()));
    for (std::size_t i = 0; i < listing.size(); ++i) {
        Entry entry;
        entry.name = text(listing.name(i));
        // The link test comes first, so a link to a folder is listed as SymLink, not Directory;
        // the native bytes stay empty.
        entry.type = listing.isLink(i) ? Entry::SymLink
            : listing.isFolder(i)      ? Entry::Directory
                                       : Entry::Regular;
        entry.hidden = listing.isHidden(i);
        result.append(entry);
    }
    return result;
}

bool HeldFolder::hasEntries(bool countHidden) const
{
    if (m_kind != Folder)
        return true; // what cannot be listed is not known to be empty
    return WinFiles::hasEntries(handleOf(m_self), countHidden);
}

NativePath::FileIdentity HeldFolder::childIdentity(const Entry &entry) const
{
    return identityOf(WinFiles::identityAt(handleOf(m_self), wide(entry.name)));
}

bool HeldFolder::childLinkLeadsToFolder(const Entry &entry) const
{
    return WinFiles::linkLeadsToFolder(handleOf(m_self), wide(entry.name));
}

HeldFolder::FileRemoval HeldFolder::removeFile(const QString &name) const
{
    // Any result other than Removed or IsFolder ends as NotRemoved.
    switch (WinFiles::removeFile(handleOf(m_self), wide(name))) {
    case WinFiles::FileRemoval::Removed:
        return Removed;
    case WinFiles::FileRemoval::IsFolder:
        return IsFolder;
    case WinFiles::FileRemoval::NotRemoved:
        break;
    }
    return NotRemoved;
}

HeldFolder::FileRemoval HeldFolder::removeFile(const Entry &entry) const
{
    return removeFile(entry.name);
}

// The type hint is not used here; the core finds out what the entry is.
bool HeldFolder::removeEntry(const QString &name, Entry::Type, const Observer *observer) const
{
    const HANDLE folder = handleOf(m_self);
    if (!folder)
        return false;
    // The lambda captures this, so the path text comes from this holder when the core reports.
    const WinFiles::Observer core = coreObserver(observer, [this] { return path(); });
    return WinFiles::removeEntry(folder, wide(name), &core);
}

bool HeldFolder::removeContents(const Observer *observer) const
{
    const HANDLE folder = handleOf(m_self);
    if (!folder || m_kind != Folder)
        return false;
    const WinFiles::Observer core = coreObserver(observer, [this] { return path(); });
    return WinFiles::removeContents(folder, &core);
}

bool HeldFolder::removeSelf(const Observer *observer) const
{
    const WinFiles::Observer core = coreObserver(observer, [this] { return path(); });
    // The kind tells the core what was opened; a null self handle is passed when nothing is held.
    return WinFiles::removeSelf(handleOf(m_parent), wide(m_name), coreKind(m_kind),
                                m_self ? &m_self->handle : nullptr, &core);
}

qintptr HeldFolder::nativeHandle() const
{
    // A holder that is not a Folder gives 0.
    return m_kind == Folder ? reinterpret_cast<qintptr>(handleOf(m_self)) : qintptr(0);
}
