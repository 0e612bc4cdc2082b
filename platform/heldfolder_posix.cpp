#include "heldfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

struct HeldFolder::Handle
{
    explicit Handle(int descriptor)
        : fd(descriptor)
    { }
    ~Handle() { ::close(fd); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    const int fd;
};

namespace {

// A subfolder entered through its folder, never through a link at its own level.
int openFolderAt(int dirFd, const char *name)
{
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

NativePath::FileIdentity identityOf(const struct stat &status)
{
    NativePath::FileIdentity identity;
    identity.volume = quint64(status.st_dev);
    identity.index = quint64(status.st_ino);
    identity.valid = true;
    return identity;
}

HeldFolder::Entry::Type typeOf(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return HeldFolder::Entry::Directory;
    case DT_LNK:
        return HeldFolder::Entry::SymLink;
    case DT_UNKNOWN:
        return HeldFolder::Entry::Unknown;
    default:
        return HeldFolder::Entry::Regular;
    }
}

// One folder's entries, "." and ".." left out: their names one after the other in one buffer,
// each ended by a zero byte, so that listing a large folder allocates little.
struct Listing
{
    std::string names;
    std::vector<std::pair<size_t, unsigned char>> entries; // offset of the name, listed type

    const char *name(size_t i) const { return names.data() + entries[i].first; }
};

// Reads the whole listing first: the removals that follow change the folder.
void readListing(DIR *dir, Listing *listing)
{
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        listing->entries.emplace_back(listing->names.size(), entry->d_type);
        listing->names.append(name);
        listing->names.push_back('\0');
    }
}

// The entries of the folder held by `dirFd`, read through a description of its own: "." of a
// held folder is always that folder, and the held descriptor's position stays untouched.
bool listFolder(int dirFd, Listing *listing)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    readListing(dir, listing);
    ::closedir(dir);
    return true;
}

// Removing one tree below a held folder, without recursion: the folders being emptied are a
// stack of levels, each holding its descriptor, its listing and its own name only, so that the
// walk's stack use does not grow with the depth of the tree and its memory grows only in
// proportion to it. A path text is composed only for a test hook, an observer or a log line.
class TreeRemoval
{
public:
    TreeRemoval(const HeldFolder::Observer *observer, QString top)
        : m_observer(observer)
        , m_top(std::move(top))
    { }
    ~TreeRemoval()
    {
        for (Level &level : m_levels)
            ::closedir(level.dir);
    }
    TreeRemoval(const TreeRemoval &) = delete;
    TreeRemoval &operator=(const TreeRemoval &) = delete;

    // Everything inside the folder held by `dirFd`.
    bool removeContents(int dirFd)
    {
        const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            reportError(QByteArray(), errno);
            return false;
        }
        return enter(fd, QByteArray(), 0, true) && walk(dirFd);
    }

    // The entry `name` of the folder `dirFd` as what it is now.
    bool removeEntry(int dirFd, const QByteArray &name, HeldFolder::Entry::Type hint)
    {
        const Step step = take(dirFd, name, hint, 0);
        if (step.entered < 0)
            return step.removed;
        return enter(step.entered, name, step.attempt, true) && walk(dirFd);
    }

private:
    struct Level
    {
        DIR *dir = nullptr;
        Listing listing;
        size_t next = 0;
        QByteArray name; // empty for the folder whose contents alone go
        int attempt = 0; // how often its name was taken before
        bool emptied = true;
    };

    // What taking one entry came to: removed or not, or a folder opened to be entered.
    struct Step
    {
        bool removed = false;
        int entered = -1;
        int attempt = 0;
    };

    // Unlinks `name` as an entry that is no folder. False when that settled it (`step` says
    // how), true when a folder lies at the name after all.
    bool unlinkAsFile(int dirFd, const QByteArray &name, Step *step)
    {
        if (HeldFolder::raceHookIsSet())
            HeldFolder::raceCheckpoint(pathOf(name), HeldFolder::BeforeUnlink);
        if (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT) {
            step->removed = true;
            return false;
        }
        if (errno == EISDIR)
            return true;
        reportError(name, errno);
        return false;
    }

    // The entry `name` of `dirFd`: a file or link goes at once, a folder is opened to be
    // entered; taken again while what lies at the name keeps changing, within the bound.
    Step take(int dirFd, const QByteArray &name, HeldFolder::Entry::Type hint, int attempt)
    {
        Step step;
        if (hint != HeldFolder::Entry::Directory && hint != HeldFolder::Entry::Unknown
            && !unlinkAsFile(dirFd, name, &step))
            return step;
        for (; attempt < HeldFolder::attemptsPerEntry; ++attempt) {
            const int fd = openFolderAt(dirFd, name.constData());
            if (fd >= 0) {
                step.entered = fd;
                step.attempt = attempt;
                return step;
            }
            if (errno == ENOENT) {
                step.removed = true;
                return step;
            }
            if (errno != ENOTDIR && errno != ELOOP) {
                reportError(name, errno);
                return step;
            }
            if (!unlinkAsFile(dirFd, name, &step))
                return step;
            // A folder again: taken once more.
        }
        report(name, HeldFolder::NotEmpty);
        return step;
    }

    // Pushes the folder that `fd` holds (the descriptor taken over) with its whole listing,
    // read first: the removals that follow change the folder.
    bool enter(int fd, const QByteArray &name, int attempt, bool emptied)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int error = errno;
            ::close(fd);
            reportError(name, error);
            return false;
        }
        m_levels.emplace_back();
        Level &level = m_levels.back();
        level.dir = dir;
        level.name = name;
        level.attempt = attempt;
        level.emptied = emptied;
        if (!name.isEmpty() && HeldFolder::raceHookIsSet())
            HeldFolder::raceCheckpoint(pathOf(QByteArray()));
        readListing(dir, &level.listing);
        return true;
    }

    enum Outcome { Gone, Stayed, Retaken };

    // Runs the stack to its end; `baseFd` is the folder below its first level. True when
    // everything asked for is gone.
    bool walk(int baseFd)
    {
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.entries.size()) {
                const size_t i = level.next++;
                const QByteArray name(level.listing.name(i));
                const Step step
                    = take(::dirfd(level.dir), name, typeOf(level.listing.entries[i].second), 0);
                if (step.entered >= 0) {
                    if (!enter(step.entered, name, step.attempt, true))
                        m_levels.back().emptied = false;
                } else if (!step.removed) {
                    level.emptied = false;
                }
                continue;
            }
            // Every entry taken: the folder goes itself, unless only its contents were asked.
            const Level done = std::move(level);
            m_levels.pop_back();
            const int parentFd = m_levels.empty() ? baseFd : ::dirfd(m_levels.back().dir);
            const Outcome outcome
                = done.name.isEmpty() ? (done.emptied ? Gone : Stayed) : leave(parentFd, done);
            ::closedir(done.dir);
            if (outcome == Retaken)
                continue; // what took its name is walked in its place
            if (m_levels.empty())
                return outcome == Gone;
            if (outcome == Stayed)
                m_levels.back().emptied = false;
        }
    }

    // The emptied folder `done` leaves `parentFd`, but only while its name still names it:
    // what took the name meanwhile is taken again as what it is now (maybe pushed as a level
    // of its own, which inherits whether the first one was emptied).
    Outcome leave(int parentFd, const Level &done)
    {
        const char *name = done.name.constData();
        if (m_observer && m_observer->keepFolder) {
            const QString path = pathOf(done.name);
            if (m_observer->keepFolder(path)) {
                report(done.name, HeldFolder::Kept, path);
                return Stayed;
            }
        }
        struct stat held;
        struct stat now;
        if (::fstat(::dirfd(done.dir), &held) != 0) {
            reportError(done.name, errno);
            return Stayed;
        }
        if (::fstatat(parentFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return done.emptied ? Gone : Stayed;
            reportError(done.name, errno);
            return Stayed;
        }
        if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
                return done.emptied ? Gone : Stayed;
            // Swapped for something else after the look (ENOTDIR), or filled again while it
            // was emptied: taken once more, within the bound.
            const int error = errno;
            const bool refilled = (error == ENOTEMPTY || error == EEXIST) && done.emptied;
            if (error != ENOTDIR && !refilled) {
                reportError(done.name, error);
                return Stayed;
            }
        }
        const Step step
            = take(parentFd, done.name, HeldFolder::Entry::Unknown, done.attempt + 1);
        if (step.entered < 0)
            return step.removed && done.emptied ? Gone : Stayed;
        if (!enter(step.entered, done.name, step.attempt, done.emptied))
            return Stayed;
        return Retaken;
    }

    static QString slashed(const QByteArray &name)
    {
        return QLatin1Char('/') + QFile::decodeName(name);
    }

    // The path text of `name` in the innermost level (the innermost level itself when empty).
    QString pathOf(const QByteArray &name) const
    {
        QString path = m_top;
        for (const Level &level : m_levels) {
            if (!level.name.isEmpty())
                path += slashed(level.name);
        }
        if (!name.isEmpty())
            path += slashed(name);
        return path;
    }

    void reportError(const QByteArray &name, int error) const
    {
        if (error == EMFILE || error == ENFILE) {
            report(name, HeldFolder::OutOfHandles);
            return;
        }
        report(name, error == ENOTEMPTY || error == EEXIST ? HeldFolder::NotEmpty
                                                           : HeldFolder::AccessDenied);
    }

    void report(const QByteArray &name, HeldFolder::Failure failure,
                const QString &known = QString()) const
    {
        const bool observed = m_observer && m_observer->failed;
        if (!observed && failure != HeldFolder::OutOfHandles)
            return;
        const QString path = known.isEmpty() ? pathOf(name) : known;
        if (failure == HeldFolder::OutOfHandles)
            qWarning() << "Removal left, no descriptor to enter:" << path;
        if (observed)
            m_observer->failed(path, failure);
    }

    const HeldFolder::Observer *m_observer;
    const QString m_top;
    std::vector<Level> m_levels;
};

// A name of one entry of a folder: anything else ("..", "a/b") would reach past the held folder.
bool isEntryName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/')
        && !name.contains('\0');
}

// The bytes of an entry's name: as listed when it came from a listing, else its text encoded.
QByteArray nativeName(const HeldFolder::Entry &entry)
{
    if (!entry.native.isEmpty())
        return entry.native;
    const QByteArray encoded = QFile::encodeName(entry.name);
    // A text that does not encode whole (a lone surrogate) names no entry.
    return QFile::decodeName(encoded) == entry.name ? encoded : QByteArray();
}

QString descriptorPath(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer || buffer[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

} // namespace

HeldFolder::HeldFolder() = default;
HeldFolder::~HeldFolder() = default;
HeldFolder::HeldFolder(HeldFolder &&other) noexcept = default;
HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept = default;

HeldFolder HeldFolder::open(const QString &path)
{
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QFileInfo info(cleaned);
    const QString name = info.fileName();
    if (name.isEmpty()) {
        // The root: nothing above it.
        HeldFolder held;
        held.setPath(cleaned);
        const int fd = ::open(QFile::encodeName(cleaned).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        held.m_kind = fd < 0 ? Failed : Folder;
        if (fd >= 0)
            held.m_self = std::make_shared<Handle>(fd);
        return held;
    }
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        HeldFolder held;
        held.setPath(cleaned);
        held.m_name = name;
        held.m_kind = errno == ENOENT || errno == ENOTDIR ? Missing : Failed;
        return held;
    }
    HeldFolder parent;
    parent.m_kind = Folder;
    parent.setPath(info.absolutePath());
    parent.m_self = std::make_shared<Handle>(parentFd);
    HeldFolder child = parent.child(name);
    child.setPath(cleaned);
    return child;
}

namespace {

// The folder above where the folder `fd` holds really lies, and its name there: opened by the
// folder's final path, and kept only while that name holds this very folder. -1 for a root, a
// folder without a final path, or one whose name names something else by now.
int folderAboveWhereItLies(int fd, QByteArray *name)
{
    const QByteArray final = QFile::encodeName(descriptorPath(fd));
    const int slash = final.lastIndexOf('/');
    if (slash < 0 || slash + 1 >= final.size())
        return -1;
    *name = final.mid(slash + 1);
    const QByteArray above = slash == 0 ? QByteArray("/") : final.left(slash);
    const int parentFd = ::open(above.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return -1;
    struct stat held;
    struct stat there;
    if (::fstat(fd, &held) != 0
        || ::fstatat(parentFd, name->constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || held.st_dev != there.st_dev || held.st_ino != there.st_ino) {
        ::close(parentFd);
        return -1;
    }
    return parentFd;
}

HeldFolder::Kind anchorFailure(int error)
{
    switch (error) {
    case ENOENT:
        return HeldFolder::Missing;
    case ENOTDIR:
        return HeldFolder::File;
    default:
        return HeldFolder::Failed;
    }
}

} // namespace

void HeldFolder::holdAnchor(int fd, int error)
{
    if (fd < 0) {
        m_kind = anchorFailure(error);
        return;
    }
    m_kind = Folder;
    m_self = std::make_shared<Handle>(fd);
    QByteArray name;
    const int parentFd = folderAboveWhereItLies(fd, &name);
    if (parentFd >= 0) {
        m_parent = std::make_shared<Handle>(parentFd);
        m_native = name;
        m_name = QFile::decodeName(name);
    }
    if (raceHookIsSet())
        raceCheckpoint(path());
}

HeldFolder HeldFolder::openAnchor(const QString &path)
{
    HeldFolder held;
    held.setPath(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    const int fd = ::open(QFile::encodeName(held.path()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held.holdAnchor(fd, errno);
    return held;
}

HeldFolder HeldFolder::anchorBelow(const QStringList &levels) const
{
    HeldFolder held;
    held.setChildPath(*this, levels.join(QLatin1Char('/')));
    QByteArray relative;
    for (const QString &level : levels) {
        Entry entry;
        entry.name = level;
        const QByteArray name = nativeName(entry);
        if (!isEntryName(name)) {
            held.m_kind = Failed;
            return held;
        }
        if (!relative.isEmpty())
            relative += '/';
        relative += name;
    }
    if (!m_self || m_kind != Folder || relative.isEmpty()) {
        held.m_kind = Failed;
        return held;
    }
    // Without O_NOFOLLOW: a level moved elsewhere and left as a link is followed.
    const int fd = ::openat(m_self->fd, relative.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held.holdAnchor(fd, errno);
    return held;
}

HeldFolder HeldFolder::child(const QString &name) const
{
    Entry entry;
    entry.name = name;
    return child(entry);
}

HeldFolder HeldFolder::child(const Entry &entry) const
{
    HeldFolder held;
    held.setChildPath(*this, entry.name);
    held.m_name = entry.name;
    if (!m_self) {
        held.m_kind = Failed;
        return held;
    }
    held.m_parent = m_self;
    held.m_native = nativeName(entry);
    if (!isEntryName(held.m_native)) {
        held.m_kind = Failed;
        return held;
    }
    const char *name = held.m_native.constData();
    const int fd = openFolderAt(m_self->fd, name);
    if (fd >= 0) {
        held.m_kind = Folder;
        held.m_self = std::make_shared<Handle>(fd);
        if (raceHookIsSet())
            raceCheckpoint(held.path());
        return held;
    }
    const int error = errno;
    struct stat status;
    if (::fstatat(m_self->fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        held.m_kind = errno == ENOENT ? Missing : Failed;
    else if (S_ISLNK(status.st_mode))
        held.m_kind = Link;
    else if (S_ISDIR(status.st_mode))
        held.m_kind = Failed; // a folder that cannot be opened (access denied)
    else
        held.m_kind = error == ENOTDIR || error == ELOOP ? File : Failed;
    return held;
}

QString HeldFolder::nativeFinalPath() const
{
    if (m_self)
        return m_kind == Folder ? descriptorPath(m_self->fd) : QString();
    if (!m_parent)
        return QString();
    const QString folder = descriptorPath(m_parent->fd);
    if (folder.isEmpty())
        return QString();
    return folder == QLatin1String("/") ? QString(folder + m_name)
                                        : QString(folder + QLatin1Char('/') + m_name);
}

NativePath::FileIdentity HeldFolder::identity() const
{
    struct stat status;
    if (m_self && m_kind == Folder)
        return ::fstat(m_self->fd, &status) == 0 ? identityOf(status) : NativePath::FileIdentity();
    if (!m_parent || m_kind == Missing)
        return NativePath::FileIdentity();
    return ::fstatat(m_parent->fd, m_native.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        ? identityOf(status)
        : NativePath::FileIdentity();
}

QVector<HeldFolder::Entry> HeldFolder::entries(bool *ok) const
{
    QVector<Entry> result;
    Listing listing;
    const bool listed = m_self && m_kind == Folder && listFolder(m_self->fd, &listing);
    if (ok)
        *ok = listed;
    result.reserve(int(listing.entries.size()));
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        Entry e;
        e.native = QByteArray(listing.name(i));
        e.name = QFile::decodeName(e.native);
        e.type = typeOf(listing.entries[i].second);
        e.hidden = listing.name(i)[0] == '.';
        result.append(e);
    }
    return result;
}

bool HeldFolder::hasEntries(bool countHidden) const
{
    Listing listing;
    if (!m_self || m_kind != Folder || !listFolder(m_self->fd, &listing))
        return true; // what cannot be listed is not known to be empty
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        if (countHidden || listing.name(i)[0] != '.')
            return true;
    }
    return false;
}

NativePath::FileIdentity HeldFolder::childIdentity(const QString &name) const
{
    Entry entry;
    entry.name = name;
    return childIdentity(entry);
}

NativePath::FileIdentity HeldFolder::childIdentity(const Entry &entry) const
{
    struct stat status;
    const QByteArray name = nativeName(entry);
    if (!m_self || !isEntryName(name))
        return NativePath::FileIdentity();
    return ::fstatat(m_self->fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        ? identityOf(status)
        : NativePath::FileIdentity();
}

bool HeldFolder::childLinkLeadsToFolder(const QString &name) const
{
    Entry entry;
    entry.name = name;
    return childLinkLeadsToFolder(entry);
}

bool HeldFolder::childLinkLeadsToFolder(const Entry &entry) const
{
    struct stat status;
    const QByteArray name = nativeName(entry);
    if (!m_self || !isEntryName(name))
        return false;
    return ::fstatat(m_self->fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode) && ::fstatat(m_self->fd, name.constData(), &status, 0) == 0
        && S_ISDIR(status.st_mode);
}

HeldFolder::FileRemoval HeldFolder::removeFile(const QString &name) const
{
    Entry entry;
    entry.name = name;
    return removeFile(entry);
}

HeldFolder::FileRemoval HeldFolder::removeFile(const Entry &entry) const
{
    const QByteArray name = nativeName(entry);
    if (!m_self || !isEntryName(name))
        return NotRemoved;
    if (::unlinkat(m_self->fd, name.constData(), 0) == 0 || errno == ENOENT)
        return Removed;
    return errno == EISDIR ? IsFolder : NotRemoved;
}

bool HeldFolder::removeEntry(const QString &name, Entry::Type hint, const Observer *observer) const
{
    Entry entry;
    entry.name = name;
    const QByteArray native = nativeName(entry);
    if (!m_self || !isEntryName(native))
        return false;
    return TreeRemoval(observer, path()).removeEntry(m_self->fd, native, hint);
}

bool HeldFolder::removeContents(const Observer *observer) const
{
    if (!m_self || m_kind != Folder)
        return false;
    return TreeRemoval(observer, path()).removeContents(m_self->fd);
}

bool HeldFolder::removeSelf(const Observer *observer) const
{
    if (m_kind == Missing)
        return true;
    if (!m_parent || (m_kind != Folder && m_kind != Link && m_kind != File))
        return false;
    const char *name = m_native.constData();
    const int parentFd = m_parent->fd;
    struct stat now;
    if (::fstatat(parentFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (m_kind != Folder) {
        // A link or file goes as itself; a folder that took its place is not what was opened.
        if (S_ISDIR(now.st_mode))
            return false;
        return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
    }
    struct stat held;
    if (::fstat(m_self->fd, &held) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino)
        return false; // the name names something else now: that is left as it is
    if (observer && observer->keepFolder && observer->keepFolder(path())) {
        if (observer->failed)
            observer->failed(path(), Kept);
        return false;
    }
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        return true;
    if (observer && observer->failed)
        observer->failed(path(), errno == ENOTEMPTY || errno == EEXIST ? NotEmpty : AccessDenied);
    return false;
}
