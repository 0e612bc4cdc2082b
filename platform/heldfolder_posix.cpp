#include "heldfolder.h"

#include "entryname.h"
#include "treewalk.h"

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

int failureErrno(int error, WalkFailure *why)
{
    *why = error == EMFILE || error == ENFILE ? WalkFailure::OutOfHandles
        : error == ENOTEMPTY || error == EEXIST ? WalkFailure::NotEmpty
                                                 : WalkFailure::AccessDenied;
    return error;
}

// The walk's primitives here: descriptors, openat, unlinkat and fstatat relative to the folder
// above, never following a link. A path text is composed only for a test hook, an observer or a
// log line.
class PosixSide
{
public:
    using Walk = TreeWalk<PosixSide>;
    using Ref = int;
    using Name = QByteArray;
    using Hint = HeldFolder::Entry::Type;
    using Taken = TreeWalkSteps::Taken;
    using Look = TreeWalkSteps::Look;
    using Left = TreeWalkSteps::Left;
    static constexpr bool pendingDeletes = false;

    // An entered folder: its descriptor, read through a directory stream of its own.
    class Folder
    {
    public:
        Folder() = default;
        explicit Folder(DIR *dir)
            : m_dir(dir)
        { }
        ~Folder()
        {
            if (m_dir)
                ::closedir(m_dir);
        }
        Folder(Folder &&other) noexcept
            : m_dir(std::exchange(other.m_dir, nullptr))
        { }
        Folder &operator=(Folder &&other) noexcept
        {
            if (this != &other) {
                if (m_dir)
                    ::closedir(m_dir);
                m_dir = std::exchange(other.m_dir, nullptr);
            }
            return *this;
        }
        DIR *dir() const { return m_dir; }

    private:
        DIR *m_dir = nullptr;
    };

    struct Listing : ::Listing
    {
        std::size_t size() const { return entries.size(); }
        QByteArray name(std::size_t i) const { return QByteArray(::Listing::name(i)); }
        Hint hint(std::size_t i) const { return typeOf(entries[i].second); }
    };

    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool valid = false;
        bool operator==(const Identity &other) const
        {
            return valid && other.valid && device == other.device && inode == other.inode;
        }
    };
    struct Looked
    {
        Identity identity;
    };

    // `top` is the path text of the folder the walk starts from; of the folder itself for
    // removeSelf (`topIsTheFolder`).
    // The path text is composed only when a hook or a report needs it: a deep folder's text is
    // long, and the engine removes each level of a tree by itself.
    PosixSide(const HeldFolder::Observer *observer, const HeldFolder &top,
              bool topIsTheFolder = false)
        : m_observer(observer)
        , m_owner(top)
        , m_topIsTheFolder(topIsTheFolder)
    { }

    Ref ref(const Folder &folder) const { return ::dirfd(folder.dir()); }

    // The folder `fd` holds as an entered folder (the descriptor taken over).
    static bool adopt(int fd, Folder *folder, WalkFailure *why)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            failureErrno(errno, why);
            ::close(fd);
            return false;
        }
        *folder = Folder(dir);
        return true;
    }

    Taken take(Ref parent, const Name &name, Hint hint, Folder *entered, WalkFailure *why,
               const Walk &walk)
    {
        if (hint != HeldFolder::Entry::Directory && hint != HeldFolder::Entry::Unknown) {
            const Taken taken = unlinkAsFile(parent, name, why, walk);
            if (taken != Taken::Changed)
                return taken;
        }
        const int fd = openFolderAt(parent, name.constData());
        if (fd >= 0)
            return adopt(fd, entered, why) ? Taken::Entered : Taken::Failed;
        if (errno == ENOENT)
            return Taken::Removed;
        if (errno != ENOTDIR && errno != ELOOP) {
            failureErrno(errno, why);
            return Taken::Failed;
        }
        return unlinkAsFile(parent, name, why, walk);
    }

    bool list(Folder &folder, Listing *listing, WalkFailure *)
    {
        readListing(folder.dir(), listing);
        return true;
    }

    Identity identity(Ref held) const
    {
        struct stat status;
        return ::fstat(held, &status) == 0 ? Identity {status.st_dev, status.st_ino, true}
                                           : Identity();
    }

    Look look(Ref parent, const Name &name, Looked *looked, WalkFailure *why) const
    {
        struct stat status;
        if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Look::Gone;
            failureErrno(errno, why);
            return Look::Failed;
        }
        looked->identity = Identity {status.st_dev, status.st_ino, true};
        return Look::Present;
    }

    Left removeEmptied(Ref parent, const Name &name, Ref, Looked &, WalkFailure *why,
                       const Walk &walk) const
    {
        if (HeldFolder::raceHookIsSet())
            HeldFolder::raceCheckpoint(m_topIsTheFolder ? top() : pathOf(walk, &name),
                                       HeldFolder::BeforeRemoveFolder);
        if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return Left::Removed;
        if (errno == ENOTDIR)
            return Left::Changed;
        return failureErrno(errno, why) == ENOTEMPTY || errno == EEXIST ? Left::NotEmpty
                                                                         : Left::Failed;
    }

    void wait(int) { }

    void entered(const Walk &walk) const
    {
        if (HeldFolder::raceHookIsSet())
            HeldFolder::raceCheckpoint(pathOf(walk, nullptr));
    }

    void failed(const Walk &walk, const Name *name, WalkFailure failure) const
    {
        const bool observed = m_observer && m_observer->failed;
        if (!observed && failure != WalkFailure::OutOfHandles)
            return;
        const QString path = pathOf(walk, name);
        if (failure == WalkFailure::OutOfHandles)
            qWarning() << "Removal left, no descriptor to enter:" << path;
        if (observed)
            m_observer->failed(path, HeldFolder::failureOf(failure));
    }

private:
    // Unlinks `name` as an entry that is no folder; Changed when a folder lies at the name.
    Taken unlinkAsFile(Ref parent, const Name &name, WalkFailure *why, const Walk &walk) const
    {
        if (HeldFolder::raceHookIsSet())
            HeldFolder::raceCheckpoint(pathOf(walk, &name), HeldFolder::BeforeUnlink);
        if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT)
            return Taken::Removed;
        if (errno == EISDIR)
            return Taken::Changed;
        failureErrno(errno, why);
        return Taken::Failed;
    }

    // The path text of `name` in the innermost level (the innermost level itself without one).
    QString pathOf(const Walk &walk, const Name *name) const
    {
        QString path = top();
        walk.forEachName([&path](const QByteArray &level) {
            path += QLatin1Char('/') + QFile::decodeName(level);
        });
        if (name)
            path += QLatin1Char('/') + QFile::decodeName(*name);
        return path;
    }

    const QString &top() const
    {
        if (!m_topKnown) {
            m_top = m_owner.path();
            m_topKnown = true;
        }
        return m_top;
    }

    const HeldFolder::Observer *m_observer;
    const HeldFolder &m_owner;
    const bool m_topIsTheFolder;
    mutable QString m_top;
    mutable bool m_topKnown = false;
};

// A name of one entry of a folder: anything else ("..", "a/b") would reach past the held folder.
bool isEntryName(const QByteArray &name)
{
    return ::isEntryName(name.constData(), std::size_t(name.size()));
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
    PosixSide side(observer, *this);
    return PosixSide::Walk(side).removeEntry(m_self->fd, native, hint);
}

bool HeldFolder::removeContents(const Observer *observer) const
{
    if (!m_self || m_kind != Folder)
        return false;
    PosixSide side(observer, *this);
    PosixSide::Folder contents;
    WalkFailure why = WalkFailure::AccessDenied;
    // Listed through a description of its own: the held descriptor's position stays untouched.
    const int fd = ::openat(m_self->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !PosixSide::adopt(fd, &contents, &why)) {
        if (fd < 0)
            failureErrno(errno, &why);
        if (observer && observer->failed)
            observer->failed(path(), failureOf(why));
        return false;
    }
    return PosixSide::Walk(side).removeContents(m_self->fd, std::move(contents));
}

bool HeldFolder::removeSelf(const Observer *observer) const
{
    if (m_kind == Missing)
        return true;
    if (!m_parent || (m_kind != Folder && m_kind != Link && m_kind != File))
        return false;
    const char *name = m_native.constData();
    const int parentFd = m_parent->fd;
    if (m_kind == Folder) {
        PosixSide side(observer, *this, true);
        return PosixSide::Walk(side).removeSelf(parentFd, m_native, m_self->fd);
    }
    // A link or file goes as itself; a folder that took its place is not what was opened.
    struct stat now;
    if (::fstatat(parentFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(now.st_mode))
        return false;
    return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
}

qintptr HeldFolder::nativeHandle() const
{
    return m_kind == Folder && m_self ? qintptr(m_self->fd) : qintptr(-1);
}
