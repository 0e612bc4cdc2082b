/*
 * Qt Test cases for HeldFolder, which holds a folder by its handle and removes what lies in it and
 * then the folder itself. The cases check that links are never followed, that a folder whose name
 * was taken by something else is left alone, that deep trees fit a small stack and bounded memory,
 * and that refused access is reported rather than taken for success. Races are staged through the
 * race and moment hooks, which cleanup() clears after each test. Each test starts from fresh(),
 * whose "thesis" folder beside the tree must survive every removal.
 */
#include "heldfolder.h"
#include "helperprocess.h"
#include "nativepath.h"
#include "otheruser.h"
#include "sandboxcheck.h"
#include "testsandbox.h"
#include "walkrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A chain of `depth` folders named `name` below `top`, made relative to a descriptor each, as
// no path text reaches that deep.
bool makeChain(const QString &top, int depth, const QByteArray &name)
{
    // A missing or unreadable top gives -1, which stops the loop before its first pass, so the
    // chain fails at once.
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        // Each level is made and then opened relative to the level above, so no call is handed a
        // path longer than one name. A failing mkdirat, for example when the name is already
        // taken, gives -1 and ends the loop.
        const int next = ::mkdirat(fd, name.constData(), 0755) == 0
            ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        // The level above is closed before moving down, so only one descriptor is open at a time
        // and the depth here does not depend on the descriptor limit.
        fd = next;
    }
    // Reaching here with a descriptor means every level was made and opened; that last descriptor,
    // for the deepest folder, is still open.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Runs `work` on a thread with a stack of `stackSize` bytes, as the thread pool's threads have on
// Windows; false when the thread could not be made.
bool runOnStack(size_t stackSize, const std::function<void()> &work)
{
    // The attribute object is only read by pthread_create, so it is destroyed right after, whether
    // or not the thread was made.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    // pthread_create passes a single void pointer, so the work is copied to the heap. The thread
    // deletes it after running it; when no thread is made, it is deleted here instead.
    auto *job = new std::function<void()>(work);
    const int made = pthread_create(
        &thread, &attributes,
        [](void *argument) -> void * {
            auto *function = static_cast<std::function<void()> *>(argument);
            (*function)();
            delete function;
            return nullptr;
        },
        job);
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        delete job;
        return false;
    }
    // Joining keeps the captured references in `work` valid while it runs and makes its results
    // visible to the caller once true is returned.
    pthread_join(thread, nullptr);
    return true;
}

// Raises the soft descriptor limit towards `wanted`; the limit now.
rlim_t raiseDescriptorLimit(rlim_t wanted)
{
    // Example: soft 1024, hard 4096, wanted 100256 gives a soft limit of 4096 at first. The hard
    // limit is below wanted, so both are tried at 100256; when that is refused, both fall back to
    // 4096.
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A soft limit already at or above `wanted` is left as it is.
    if (limit.rlim_cur < wanted) {
        struct rlimit raised = limit;
        raised.rlim_cur = qMin(wanted, limit.rlim_max);
        if (limit.rlim_max < wanted) {
            // Root may raise the hard limit too.
            raised.rlim_max = wanted;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
                // Refused, so the new hard limit is not kept; the soft limit goes as high as the
                // old hard limit allows.
                raised.rlim_max = limit.rlim_max;
                raised.rlim_cur = limit.rlim_max;
            }
        }
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Read again, so the caller compares what actually holds, not what was asked for.
    return limit.rlim_cur;
}

// Peak resident size of this process; on Linux ru_maxrss is in kilobytes. It is a high-water mark,
// so a difference of two readings only shows how far the peak grew.
long peakKilobytes()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    // The getrusage result is not checked; the field is read as it stands.
    return usage.ru_maxrss;
}

// The walk's policy rows (walkrows.h) here: the removal runs as another user, so that a file in
// a folder that user may not write cannot be removed, as root is refused nothing.
class NativeBench
{
public:
    // Every act relative to the row's folder, which the other user may not reach by its path.
    explicit NativeBench(const QString &dir)
        : m_dir(dir)
        , m_fd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    { }
    // Copying is deleted so that no two benches close the same descriptor.
    ~NativeBench() { ::close(m_fd); }
    NativeBench(const NativeBench &) = delete;
    NativeBench &operator=(const NativeBench &) = delete;

    // The folder is recorded even when it could not be made, so remove() loosens and restores the
    // mode of every folder a row named.
    void folder(const std::string &path)
    {
        // A failure is recorded rather than asserted, so that a row runs to its end and every
        // failure is reported at once.
        if (::mkdirat(m_fd, path.c_str(), 0755) != 0)
            m_failures << QStringLiteral("cannot make ") + at(path);
        m_folders.push_back(path);
    }
    void file(const std::string &path)
    {
        // O_EXCL makes an entry already at the name a failure instead of overwriting it.
        const int fd = ::openat(m_fd, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            m_failures << QStringLiteral("cannot write ") + at(path);
        else
            ::close(fd);
    }
    bool move(const std::string &from, const std::string &to)
    {
        // Both names are relative to the row's folder; the row itself decides what a refused
        // rename means.
        return ::renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0;
    }
    // A flag of 0 lets unlinkat remove only non-folders; the result is not reported back.
    void erase(const std::string &path) { ::unlinkat(m_fd, path.c_str(), 0); }
    // The file's folder, the text before the last '/', is denied. remove() leaves that folder at
    // mode 0755, so the other user cannot unlink the file. Example: "a/b/f.txt" denies "a/b".
    void busyFile(const std::string &path)
    {
        file(path);
        m_denied.insert(path.substr(0, path.rfind('/')));
    }
    // A plain file here: nothing keeps it pending.
    void pendingFile(const std::string &path) { file(path); }
    // The action is keyed by full path text, the same form the race hook receives, and runs when
    // the walk holds that folder.
    void at(const std::string &path, std::function<void()> action)
    {
        m_actions[at(path)] = std::move(action);
    }
    bool exists(const std::string &path) const
    {
        struct stat status;
        // AT_SYMLINK_NOFOLLOW counts a link, even a broken one, as existing, and never looks past
        // it.
        return ::fstatat(m_fd, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // How many times the race hook fired for the folder at `path` during remove(); 0 if it never
    // fired.
    int entered(const std::string &path) const
    {
        const auto found = m_entered.find(at(path));
        return found == m_entered.end() ? 0 : found->second;
    }
    // Items of the form "relative/path:FailureName", separated by spaces.
    std::string reports() const { return m_reports; }
    void check(bool ok, const std::string &what)
    {
        if (!ok)
            m_failures << QString::fromStdString(what);
    }
    QStringList failures() const { return m_failures; }

    // The folder is opened by this process before the other user's process runs. The removal, the
    // hook counts and the reports all happen in that other process, so they come back as text and
    // are copied into this bench.
    bool remove(const std::string &path)
    {
        ::fchmod(m_fd, 0777);
        for (const std::string &folder : m_folders)
            ::fchmodat(m_fd, folder.c_str(), m_denied.count(folder) ? 0755 : 0777, 0);
        const HeldFolder held = HeldFolder::open(at(path));
        bool ran = false;
        const QByteArray answer = runAsOtherUser(
            [&] {
                // Runs in the other user's process: each folder the walk holds is counted, and the
                // row's action for it, if any, runs there.
                HeldFolder::setRaceHookForTest([this](const QString &where) {
                    ++m_entered[where];
                    const auto action = m_actions.find(where);
                    if (action != m_actions.end())
                        action->second();
                });
                HeldFolder::Observer observer;
                observer.failed = [this](const QString &where, HeldFolder::Failure failure) {
                    // Names are picked by int(failure), so this order has to follow the values of
                    // HeldFolder::Failure.
                    static const char *const names[] = {"AccessDenied", "NotEmpty",
                                                        "OutOfHandles"};
                    if (!m_reports.empty())
                        m_reports += ' ';
                    // Strips the row's folder and its slash: with m_dir "/s/walk3",
                    // "/s/walk3/a/f.txt" becomes "a/f.txt", then ":NotEmpty" or the like.
                    m_reports += where.mid(m_dir.size() + 1).toStdString() + ':'
                        + names[int(failure)];
                };
                const bool emptied = held.removeContents(&observer);
                // removeSelf is evaluated before `&& emptied`, so it is tried even when emptying
                // failed.
                const bool removed = held.removeSelf(&observer) && emptied;
                // Answer layout: the result line ("1" or "0"), the reports line, then one
                // "path<TAB>count" line per folder entered, in the map's order.
                QByteArray result = removed ? "1\n" : "0\n";
                result += QByteArray::fromStdString(m_reports) + '\n';
                for (const auto &count : m_entered)
                    result += QFile::encodeName(count.first) + '\t'
                        + QByteArray::number(count.second) + '\n';
                return result;
            },
            &ran);
        // Every folder goes back to 0755 whatever the removal did, so the row's later checks see
        // ordinary modes.
        for (const std::string &folder : m_folders)
            ::fchmodat(m_fd, folder.c_str(), 0755, 0);
        ::fchmod(m_fd, 0755);
        const QList<QByteArray> lines = answer.split('\n');
        // An empty answer splits into a single field, so anything under two fields means the
        // process gave no usable answer.
        if (!ran || lines.size() < 2) {
            m_failures << QStringLiteral("the other user's process did not answer");
            return false;
        }
        m_reports = lines.at(1).toStdString();
        // Counts start on the third line. The empty field after the final '\n' splits into one
        // part and is skipped by the size check.
        for (int i = 2; i < lines.size(); ++i) {
            const QList<QByteArray> count = lines.at(i).split('\t');
            if (count.size() == 2)
                m_entered[QFile::decodeName(count.at(0))] = count.at(1).toInt();
        }
        // The first line carries the combined result of removeContents and removeSelf.
        return lines.at(0) == "1";
    }

private:
    // The full path text for a path relative to the row's folder, the form used as the key for
    // actions and counts.
    QString at(const std::string &path) const
    {
        return m_dir + QLatin1Char('/') + QString::fromStdString(path);
    }

    // Only used to turn full paths back into row-relative ones in reports.
    QString m_dir;
    // Every act on the tree goes through this descriptor, so the other user never needs to reach
    // the folder by its path.
    int m_fd;
    // Each folder made, in order, for the mode changes around remove().
    std::vector<std::string> m_folders;
    // Folders left at 0755 during remove(), so the files in them cannot be removed.
    std::set<std::string> m_denied;
    // Race-hook actions keyed by full path.
    std::map<QString, std::function<void()>> m_actions;
    // Race-hook counts per full path, filled from the other process's answer.
    std::map<QString, int> m_entered;
    // Failure reports, replaced by the answer of each remove().
    std::string m_reports;
    // Collected from failed makes, writes and checks; walkPolicy prints them all.
    QStringList m_failures;
};

} // namespace

class tst_HeldFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function, so hooks set by one test, even a failed one,
    // do not fire in the next.
    void cleanup();
    void kinds_data();
    void kinds();
    void finalPathIsWhereTheFolderLies();
    void anchorsAreHeldWhereTheyReallyLie_data();
    void anchorsAreHeldWhereTheyReallyLie();
    void anchorWhoseNameIsTakenStays();
    void listing();
    void staleListingTypes_data();
    void staleListingTypes();
    void removeFileLeavesAFolder();
    void removeSelfLeavesWhatTookTheName_data();
    void removeSelfLeavesWhatTookTheName();
    void subfolderSwappedWhileTheTreeGoes();
    void namesThatReachPastTheFolder_data();
    void namesThatReachPastTheFolder();
    void entryThatKeepsChangingIsTakenAgain();
    void linkAtTheNameOfAnEmptiedFolder_data();
    void linkAtTheNameOfAnEmptiedFolder();
    void deepTreeOnASmallStack();
    void deepTreeMemoryGrowsWithItsDepth();
    void treeDeeperThanTheDescriptorLimit();
    void whatTheRemoverMayNotReach_data();
    void whatTheRemoverMayNotReach();
    void walkPolicy_data();
    void walkPolicy();

private:
    // A fresh folder of the sandbox with the foreign folder "thesis" beside it.
    QString fresh(const QString &name);
    // Makes the parent folders and writes "x\n"; true only if the file opened and both bytes were
    // written.
    static bool write(const QString &path);
    // The folder of the current test, set by fresh() and kept for later use.
    QString m_dir;
};

void tst_HeldFolder::cleanup()
{
    HeldFolder::setRaceHookForTest(nullptr);
    HeldFolder::setMomentHookForTest(nullptr);
}

QString tst_HeldFolder::fresh(const QString &name)
{
    // Each test gets its own folder under "held/" in the sandbox.
    m_dir = TestSandbox::current().path(QStringLiteral("held/") + name);
    // Everything a test here removes lies in this folder, and the places the environment names
    // (home, APPDATA, desktop, Start menu, registry directory) must be the sandbox's too.
    const QString violation = environmentViolation(m_dir);
    // qFatal stops the whole run, not just this test, so nothing is removed outside the sandbox.
    if (!violation.isEmpty())
        qFatal("%s", qPrintable(violation));
    // Leftovers from an earlier run are cleared before the folder is made again.
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    // The thesis files are what each test checks afterwards to show that the removal reached
    // nothing outside its tree.
    write(m_dir + QStringLiteral("/thesis/chapter1.txt"));
    write(m_dir + QStringLiteral("/thesis/sub/chapter2.txt"));
    return m_dir;
}

bool tst_HeldFolder::write(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x\n") == 2;
}

void tst_HeldFolder::kinds_data()
{
    // "missing" matches no branch in kinds(), so nothing is made at "x"; "no-parent" points "x"
    // below a folder that does not exist.
    QTest::addColumn<QString>("entry"); // what lies at "x" in the fresh folder
    QTest::addColumn<int>("kind");
    QTest::newRow("folder") << "folder" << int(HeldFolder::Folder);
    QTest::newRow("link to a folder") << "dirlink" << int(HeldFolder::Link);
    QTest::newRow("link to a file") << "filelink" << int(HeldFolder::Link);
    QTest::newRow("broken link") << "broken" << int(HeldFolder::Link);
    QTest::newRow("file") << "file" << int(HeldFolder::File);
    QTest::newRow("nothing") << "missing" << int(HeldFolder::Missing);
    QTest::newRow("folder above missing") << "no-parent" << int(HeldFolder::Missing);
}

void tst_HeldFolder::kinds()
{
    QFETCH(QString, entry);
    QFETCH(int, kind);
    const QString dir = fresh(QStringLiteral("kinds"));
    // "no-parent" replaces this path, so even the folder above "x" is missing.
    QString x = dir + QStringLiteral("/x");
    if (entry == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(x));
    else if (entry == QLatin1String("dirlink"))
        QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), x));
    else if (entry == QLatin1String("filelink"))
        QVERIFY(QFile::link(dir + QStringLiteral("/thesis/chapter1.txt"), x));
    else if (entry == QLatin1String("broken"))
        QVERIFY(QFile::link(dir + QStringLiteral("/nowhere"), x));
    else if (entry == QLatin1String("file"))
        QVERIFY(write(x));
    else if (entry == QLatin1String("no-parent"))
        x = dir + QStringLiteral("/missing/x");

    // The trailing '/' is dropped, as path() shows, and a link with one is still classed Link, not
    // followed.
    const HeldFolder held = HeldFolder::open(x + QLatin1Char('/'));
    QCOMPARE(int(held.kind()), kind);
    QCOMPARE(held.path(), x);
    if (kind == HeldFolder::Link) {
        // A link is the link's own: its identity is not its target's.
        QVERIFY(held.identity().valid);
        // The link's identity differs from the one NativePath::fileIdentity gives for the same
        // path text.
        QVERIFY(!(held.identity() == NativePath::fileIdentity(x)));
        // canonicalFilePath resolves any links above the row's folder; the final path then names
        // "x" itself, not the target.
        QCOMPARE(held.finalPath(), QFileInfo(dir).canonicalFilePath() + QStringLiteral("/x"));
    }
}

void tst_HeldFolder::finalPathIsWhereTheFolderLies()
{
    const QString dir = fresh(QStringLiteral("final"));
    QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), dir + QStringLiteral("/via")));
    // "via" is a link to "thesis", so the held folder is really "thesis/sub".
    const HeldFolder held = HeldFolder::open(dir + QStringLiteral("/via/sub"));
    QVERIFY(held.isHeld());
    QCOMPARE(held.path(), dir + QStringLiteral("/via/sub"));
    const QString real = QFileInfo(dir + QStringLiteral("/thesis/sub")).canonicalFilePath();
    // The path text keeps "via", while the final path is where the folder lies.
    QCOMPARE(held.finalPath(), real);

    // Moved while held: the handle still tells where the folder is.
    QVERIFY(QFile::rename(dir + QStringLiteral("/thesis"), dir + QStringLiteral("/moved")));
    // The final path comes from the handle, so after the rename it names "moved/sub" and not the
    // old name.
    QCOMPARE(held.finalPath(), QFileInfo(dir + QStringLiteral("/moved/sub")).canonicalFilePath());
    QCOMPARE(held.identity(), NativePath::fileIdentity(dir + QStringLiteral("/moved/sub")));
}

// An anchor is opened as the system resolves its path, links at its own level and above
// followed, and goes itself from the folder it really lies in; the links stay.
void tst_HeldFolder::anchorsAreHeldWhereTheyReallyLie_data()
{
    // "." opens the row's folder itself; the levels then go down from it with anchorBelow.
    QTest::addColumn<QString>("path"); // opened, relative to the row's folder
    QTest::addColumn<QStringList>("levels"); // below it with anchorBelow, when any
    QTest::addColumn<QString>("real"); // where the folder lies, relative to the row's folder
    QTest::newRow("a link at its own level") << "game" << QStringList {} << "D/game";
    QTest::newRow("a link above it") << "games/ember" << QStringList {} << "D/games/ember";
    QTest::newRow("a link at a level below a base") << "." << QStringList {"company", "data"}
                                                    << "D/company/data";
    QTest::newRow("a link at the last level below a base") << "." << QStringList {"userdata"}
                                                           << "D/userdata";
}

void tst_HeldFolder::anchorsAreHeldWhereTheyReallyLie()
{
    QFETCH(QString, path);
    QFETCH(QStringList, levels);
    QFETCH(QString, real);
    const QString dir = fresh(QStringLiteral("anchor-") + QString::fromLatin1(QTest::currentDataTag()));
    // The real folders, each with a file, lie under "D".
    for (const char *folder : {"D/game", "D/games/ember", "D/company/data", "D/userdata"})
        QVERIFY(write(dir + QLatin1Char('/') + QLatin1String(folder) + QStringLiteral("/f.dat")));
    // Links at the row's level, one for each of D's entries, so each row reaches its folder
    // through a link.
    for (const char *link : {"game", "games", "company", "userdata"})
        QVERIFY(QFile::link(dir + QStringLiteral("/D/") + QLatin1String(link),
                            dir + QLatin1Char('/') + QLatin1String(link)));
    const HeldFolder opened = HeldFolder::openAnchor(QDir::cleanPath(dir + QLatin1Char('/') + path));
    // Without levels the anchor is opened once more, from the path text of the first one.
    const HeldFolder held = levels.isEmpty() ? HeldFolder::openAnchor(opened.path())
                                             : opened.anchorBelow(levels);
    QVERIFY(held.isHeld());
    const QString where = QFileInfo(dir + QLatin1Char('/') + real).canonicalFilePath();
    QCOMPARE(held.finalPath(), where);
    // The path keeps the link text: "games/ember" stays "dir/games/ember", and the levels row
    // gives "dir/company/data".
    QCOMPARE(held.path(),
             QDir::cleanPath(dir + QLatin1Char('/') + path
                             + (levels.isEmpty() ? QString() : QLatin1Char('/') + levels.join('/'))));
    // The folder goes from where it really lies, and the links checked below stay.
    QVERIFY(held.removeContents());
    QVERIFY(held.removeSelf());
    QVERIFY(!QFileInfo::exists(where));
    for (const char *link : {"game", "games", "company", "userdata"})
        QVERIFY(QFileInfo(dir + QLatin1Char('/') + QLatin1String(link)).isSymLink());
    // Nothing there, no folder there, and a level that is no entry's name.
    QCOMPARE(HeldFolder::openAnchor(dir + QStringLiteral("/game")).kind(),
             real == QLatin1String("D/game") ? HeldFolder::Missing : HeldFolder::Folder);
    // A path naming a file is classed File unless its folder was the one removed.
    QCOMPARE(HeldFolder::openAnchor(dir + QStringLiteral("/D/games/ember/f.dat")).kind(),
             real == QLatin1String("D/games/ember") ? HeldFolder::Missing : HeldFolder::File);
    // ".." as a level is refused instead of leading back up.
    QCOMPARE(opened.anchorBelow({QStringLiteral("company"), QStringLiteral("..")}).kind(),
             HeldFolder::Failed);
}

// An anchor whose name in the folder it lies in names another folder by the time it goes is
// left as it is, and so is what took the name.
void tst_HeldFolder::anchorWhoseNameIsTakenStays()
{
    const QString dir = fresh(QStringLiteral("anchor-taken"));
    QVERIFY(write(dir + QStringLiteral("/D/game/f.dat")));
    QVERIFY(write(dir + QStringLiteral("/D/other/keep.dat")));
    QVERIFY(QFile::link(dir + QStringLiteral("/D/game"), dir + QStringLiteral("/game")));
    // Held through the link "game", so the handle is on D/game.
    const HeldFolder held = HeldFolder::openAnchor(dir + QStringLiteral("/game"));
    QVERIFY(held.isHeld());
    // The held folder moves to D/moved and D/other takes the name D/game.
    QVERIFY(QFile::rename(dir + QStringLiteral("/D/game"), dir + QStringLiteral("/D/moved")));
    QVERIFY(QFile::rename(dir + QStringLiteral("/D/other"), dir + QStringLiteral("/D/game")));
    // Emptying goes through the handle, so f.dat goes from D/moved.
    QVERIFY(held.removeContents());
    // removeSelf refuses, as the name D/game now names another folder.
    QVERIFY(!held.removeSelf());
    QVERIFY(QFileInfo(dir + QStringLiteral("/D/moved")).isDir());
    QVERIFY(QFile::exists(dir + QStringLiteral("/D/game/keep.dat")));
}

void tst_HeldFolder::listing()
{
    const QString dir = fresh(QStringLiteral("listing"));
    QVERIFY(write(dir + QStringLiteral("/tree/.hidden")));
    const HeldFolder held = HeldFolder::open(dir + QStringLiteral("/tree"));
    // With only ".hidden" present, the folder counts as having entries only when hidden entries
    // count.
    QVERIFY(held.hasEntries(true));
    QVERIFY(!held.hasEntries(false));

    QVERIFY(write(dir + QStringLiteral("/tree/file")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/tree/folder")));
    QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), dir + QStringLiteral("/tree/link")));
    bool ok = false;
    QMap<QString, QPair<int, bool>> seen;
    // `ok` reports whether the listing itself succeeded, apart from what it found.
    for (const HeldFolder::Entry &entry : held.entries(&ok))
        seen.insert(entry.name, qMakePair(int(entry.type), entry.hidden));
    QVERIFY(ok);
    QMap<QString, QPair<int, bool>> expected;
    // "hidden" is true for a name starting with '.', as ".hidden" shows.
    expected.insert(QStringLiteral(".hidden"), qMakePair(int(HeldFolder::Entry::Regular), true));
    expected.insert(QStringLiteral("file"), qMakePair(int(HeldFolder::Entry::Regular), false));
    expected.insert(QStringLiteral("folder"), qMakePair(int(HeldFolder::Entry::Directory), false));
    expected.insert(QStringLiteral("link"), qMakePair(int(HeldFolder::Entry::SymLink), false));
    QCOMPARE(seen, expected);
    // Listed again from the start, however often.
    QCOMPARE(held.entries().size(), 4);
    QMap<QString, HeldFolder::Entry> byName;
    for (const HeldFolder::Entry &entry : held.entries())
        byName.insert(entry.name, entry);
    // The link leads to a folder, "thesis"; a real folder is no link, so it gives false.
    QVERIFY(held.childLinkLeadsToFolder(byName.value(QStringLiteral("link"))));
    QVERIFY(!held.childLinkLeadsToFolder(byName.value(QStringLiteral("folder"))));
    // The identity of a listed link is the link's own, not its target's.
    QVERIFY(!(held.childIdentity(byName.value(QStringLiteral("link")))
              == NativePath::fileIdentity(dir + QStringLiteral("/thesis"))));
}

// The listing said one thing; by the time of the act another entry lies at the name. It is taken
// as what it is then, and a link is never followed.
void tst_HeldFolder::staleListingTypes_data()
{
    QTest::addColumn<int>("listed");
    // What lies at "x" when removeEntry runs; "missing" leaves nothing there.
    QTest::addColumn<QString>("now");
    const int file = HeldFolder::Entry::Regular;
    const int folder = HeldFolder::Entry::Directory;
    const int unknown = HeldFolder::Entry::Unknown;
    QTest::newRow("listed a file, now a folder") << file << "folder";
    QTest::newRow("listed a folder, now a link to the thesis") << folder << "dirlink";
    QTest::newRow("listed a folder, now a file") << folder << "file";
    QTest::newRow("listed a file, now a link to the thesis") << file << "dirlink";
    QTest::newRow("type unknown, a link to the thesis") << unknown << "dirlink";
    QTest::newRow("listed a folder, now gone") << folder << "missing";
}

void tst_HeldFolder::staleListingTypes()
{
    QFETCH(int, listed);
    QFETCH(QString, now);
    const QString dir = fresh(QStringLiteral("stale"));
    const QString x = dir + QStringLiteral("/tree/x");
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/tree")));
    if (now == QLatin1String("folder"))
        QVERIFY(write(x + QStringLiteral("/deep/f.txt")));
    else if (now == QLatin1String("dirlink"))
        QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), x));
    else if (now == QLatin1String("file"))
        QVERIFY(write(x));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));

    const HeldFolder tree = HeldFolder::open(dir + QStringLiteral("/tree"));
    // The listed type is stale in every row, yet the removal succeeds, a missing entry included.
    QVERIFY(tree.removeEntry(QStringLiteral("x"), HeldFolder::Entry::Type(listed)));
    // Whatever lay at "x" went, a link as a link.
    QVERIFY(!QFileInfo(x).isSymLink() && !QFileInfo::exists(x));
    // The rows with a link to the thesis prove the link was not followed.
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
}

void tst_HeldFolder::removeFileLeavesAFolder()
{
    const QString dir = fresh(QStringLiteral("file"));
    QVERIFY(write(dir + QStringLiteral("/tree/folder/f.txt")));
    QVERIFY(write(dir + QStringLiteral("/tree/file")));
    QVERIFY(QFile::link(dir + QStringLiteral("/thesis/chapter1.txt"),
                        dir + QStringLiteral("/tree/link")));
    const HeldFolder tree = HeldFolder::open(dir + QStringLiteral("/tree"));
    // A folder is refused with IsFolder and left whole, contents included.
    QCOMPARE(tree.removeFile(QStringLiteral("folder")), HeldFolder::IsFolder);
    QVERIFY(QFile::exists(dir + QStringLiteral("/tree/folder/f.txt")));
    QCOMPARE(tree.removeFile(QStringLiteral("file")), HeldFolder::Removed);
    // The link goes as a link; chapter1.txt, its target, stays.
    QCOMPARE(tree.removeFile(QStringLiteral("link")), HeldFolder::Removed);
    // An entry that is already gone counts as removed.
    QCOMPARE(tree.removeFile(QStringLiteral("missing")), HeldFolder::Removed);
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/tree/file")));
    QVERIFY(!QFileInfo(dir + QStringLiteral("/tree/link")).isSymLink());
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
}

// Emptied through its handle, the folder is then removed by its name only while the name still
// names it; whatever took the name is left as it is.
void tst_HeldFolder::removeSelfLeavesWhatTookTheName_data()
{
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("removed");
    QTest::newRow("still there") << "none" << true;
    QTest::newRow("a link took its place") << "link" << false;
    QTest::newRow("another empty folder took its place") << "folder" << false;
}

void tst_HeldFolder::removeSelfLeavesWhatTookTheName()
{
    QFETCH(QString, swap);
    QFETCH(bool, removed);
    const QString dir = fresh(QStringLiteral("self"));
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(write(tree + QStringLiteral("/a/f.txt")));
    // A hidden entry, so emptying has to remove hidden names too.
    QVERIFY(write(tree + QStringLiteral("/.hidden")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    const HeldFolder held = HeldFolder::open(tree);
    QVERIFY(held.isHeld());
    if (swap != QLatin1String("none")) {
        // The handle now holds "aside", and "tree" is free to take something else.
        QVERIFY(QFile::rename(tree, dir + QStringLiteral("/aside")));
        if (swap == QLatin1String("link"))
            QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), tree));
        else
            QVERIFY(QDir().mkpath(tree));
    }
    // Emptying goes through the handle and so empties "aside" in each row.
    QVERIFY(held.removeContents());
    // removeSelf removes "tree" only in the row where "tree" is still the held folder.
    QCOMPARE(held.removeSelf(), removed);
    if (removed) {
        QVERIFY(!QFileInfo::exists(tree));
    } else {
        // The launcher's folder went empty wherever it was moved; the thesis is whole.
        QVERIFY(QDir(dir + QStringLiteral("/aside"))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(QFileInfo(tree).isSymLink(), swap == QLatin1String("link"));
        QVERIFY(QFileInfo(tree).isDir());
        QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
        QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
    }
}

void tst_HeldFolder::subfolderSwappedWhileTheTreeGoes()
{
    const QString dir = fresh(QStringLiteral("swap"));
    const QString tree = dir + QStringLiteral("/tree");
    for (const char *file : {"/a/f.txt", "/a/b/g.txt", "/c/h.txt", "/top.txt"})
        QVERIFY(write(tree + QLatin1String(file)));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    QStringList held;
    // The hook gets each folder as the walk holds it; at "tree/a" it moves the folder aside and
    // puts a link to the thesis at its name.
    HeldFolder::setRaceHookForTest([&](const QString &path) {
        held << path;
        if (path != tree + QStringLiteral("/a"))
            return;
        // A failed swap would make the test prove nothing, so the run stops.
        if (!QFile::rename(path, dir + QStringLiteral("/aside"))
            || !QFile::link(dir + QStringLiteral("/thesis"), path))
            qFatal("cannot swap %s", qPrintable(path));
    });
    const HeldFolder top = HeldFolder::open(tree);
    QVERIFY(top.removeContents());
    QVERIFY(top.removeSelf());
    // After the swap, "tree/a" is a link, which goes as a link, and the tree itself goes.
    QVERIFY(!QFileInfo(tree).exists() && !QFileInfo(tree).isSymLink());
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
    // "a/b" is still held, under the path it was reached by, though the folder above it had moved;
    // the walk goes on through the handle.
    QVERIFY2(held.contains(tree + QStringLiteral("/a/b")), qPrintable(held.join(", ")));
    // What was in the folder that the handle held went, wherever it was moved.
    QVERIFY(QDir(dir + QStringLiteral("/aside"))
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void tst_HeldFolder::namesThatReachPastTheFolder_data()
{
    QTest::addColumn<QString>("name");
    // None of these is one plain entry name: empty, the dot names, a separator, a climb, an
    // embedded NUL, and a lone surrogate that cannot be encoded without loss.
    QTest::newRow("empty") << "";
    QTest::newRow(".") << ".";
    QTest::newRow("..") << "..";
    QTest::newRow("a path") << "sub/chapter2.txt";
    QTest::newRow("climbing") << "../thesis";
    // The length of 8 keeps the NUL and the "x" after it in the name.
    QTest::newRow("with a NUL") << QString::fromUtf8("thesis\0x", 8);
    QTest::newRow("a lone surrogate") << QStringLiteral("f") + QChar(0xd800);
}

void tst_HeldFolder::namesThatReachPastTheFolder()
{
    QFETCH(QString, name);
    const QString dir = fresh(QStringLiteral("names"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/tree")));
    // The entry a lossy encoding of the name would reach.
    if (QFile::decodeName(QFile::encodeName(name)) != name && !name.contains(QChar(0)))
        QVERIFY(write(dir + QStringLiteral("/tree/") + QFile::decodeName(QFile::encodeName(name))));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // The thesis lies beside the tree; held as the folder "thesis", the names reach into it.
    for (const QString &folder : {QStringLiteral("/tree"), QStringLiteral("/thesis")}) {
        const HeldFolder held = HeldFolder::open(dir + folder);
        QVERIFY(held.isHeld());
        // Each operation refuses the name instead of reaching past the folder.
        QCOMPARE(int(held.child(name).kind()), int(HeldFolder::Failed));
        QCOMPARE(held.removeFile(name), HeldFolder::NotRemoved);
        QVERIFY(!held.removeEntry(name));
        HeldFolder::Entry entry;
        entry.name = name;
        // An Entry carrying such a name gives no identity either.
        QVERIFY(!held.childIdentity(entry).valid);
    }
    // What the text would be taken for, were it encoded with a replacement, stays too.
    if (QFile::decodeName(QFile::encodeName(name)) != name && !name.contains(QChar(0)))
        QVERIFY(QFile::exists(dir + QStringLiteral("/tree/") + QFile::decodeName(QFile::encodeName(name))));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
}

// A link that turns into a folder just as it is unlinked, and back into a link once that folder
// is held, a few times over: the remover takes the name again each time and gets it in the end,
// never following the link.
void tst_HeldFolder::entryThatKeepsChangingIsTakenAgain()
{
    const QString dir = fresh(QStringLiteral("changing"));
    const QString tree = dir + QStringLiteral("/tree");
    const QString x = tree + QStringLiteral("/x");
    const QString thesis = dir + QStringLiteral("/thesis");
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(QFile::link(thesis, x));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    int swaps = 0;
    // Each swap moves "x" to its own aside folder, numbered by the count, so renames never
    // collide.
    const auto swap = [&](bool toFolder) {
        ++swaps;
        const QString aside = dir + QStringLiteral("/aside%1").arg(swaps);
        const bool swapped = QFile::rename(x, aside)
            && (toFolder ? write(x + QStringLiteral("/f.txt")) : QFile::link(thesis, x));
        if (!swapped)
            qFatal("cannot swap %s", qPrintable(x));
    };
    // Before an unlink of "x" a folder replaces the link; once that folder is held, a link
    // replaces it. Both stop after five swaps, so the walk at last meets an entry that stays.
    HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
        if (moment == HeldFolder::BeforeUnlink && path == x && swaps < 5)
            swap(true);
        else if (moment == HeldFolder::Held && path == x && swaps < 5)
            swap(false);
    });
    const HeldFolder top = HeldFolder::open(tree);
    const bool removed = top.removeContents();
    // Cleared before the checks so nothing swaps while they look at the tree.
    HeldFolder::setMomentHookForTest(nullptr);
    QVERIFY(removed);
    // All five swaps happened, so the remover took the name again after each one.
    QCOMPARE(swaps, 5);
    // Only the contents were removed; the tree itself is still there, now empty.
    QVERIFY(QDir(tree).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QFile::exists(thesis + QStringLiteral("/chapter1.txt")));
    QVERIFY(QFile::exists(thesis + QStringLiteral("/sub/chapter2.txt")));
}

// Between the last look at an emptied folder's name and its removal by that name, the folder is
// moved away and a link to the thesis put there: the link goes as a link, nothing is followed.
void tst_HeldFolder::linkAtTheNameOfAnEmptiedFolder_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("a folder inside the tree") << "a";
    QTest::newRow("the top folder") << "";
}

void tst_HeldFolder::linkAtTheNameOfAnEmptiedFolder()
{
    QFETCH(QString, where);
    const QString dir = fresh(QStringLiteral("emptied-link"));
    const QString tree = dir + QStringLiteral("/tree");
    // An empty "where" means the top folder, "tree", itself.
    const QString target = where.isEmpty() ? tree : tree + QLatin1Char('/') + where;
    QVERIFY(write(tree + QStringLiteral("/a/f.txt")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    bool swapped = false;
    HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
        // Fires once, just before the emptied target is removed by its name.
        if (moment != HeldFolder::BeforeRemoveFolder || path != target || swapped)
            return;
        swapped = QFile::rename(path, dir + QStringLiteral("/aside"))
            && QFile::link(dir + QStringLiteral("/thesis"), path);
    });
    const HeldFolder top = HeldFolder::open(tree);
    const bool emptied = top.removeContents();
    const bool removed = top.removeSelf();
    HeldFolder::setMomentHookForTest(nullptr);
    QVERIFY(swapped);
    QVERIFY(emptied);
    // Inside the tree the link is taken as what lies at the name now and goes; the top folder
    // is left with what took its name.
    QCOMPARE(removed, !where.isEmpty());
    QCOMPARE(QFileInfo(target).isSymLink(), where.isEmpty());
    // The moved folder was emptied before the swap, in both rows.
    QVERIFY(QDir(dir + QStringLiteral("/aside")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
}

// Far deeper than a walk that calls itself once per level could go on a 1 MiB stack (the
// Windows default for the thread pool's threads).
void tst_HeldFolder::deepTreeOnASmallStack()
{
    int depth = 100000;
    // 256 descriptors are kept spare beyond the depth.
    const rlim_t limit = raiseDescriptorLimit(rlim_t(depth) + 256);
    // Example: a limit of 65536 gives a tree of 65280 levels.
    if (limit < rlim_t(depth) + 256) {
        depth = int(limit) - 256;
        qInfo("the descriptor limit is %llu: a tree of %d levels", qulonglong(limit), depth);
    }
    const QString dir = fresh(QStringLiteral("deep"));
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // Made one level at a time, by descriptor, as no path text reaches that deep.
    QVERIFY(makeChain(tree, depth, "d"));
    bool removed = false;
    // Both the open and the removal run on the 1 MiB thread, so the whole walk has to fit that
    // stack.
    QVERIFY(runOnStack(1024 * 1024, [&] {
        const HeldFolder top = HeldFolder::open(tree);
        removed = top.removeContents() && top.removeSelf();
    }));
    QVERIFY(removed);
    QVERIFY(!QFileInfo::exists(tree));
    // The thesis beside the tree is untouched.
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
}

// 4,000 levels of 255-byte names: a path text kept per level would take gigabytes.
void tst_HeldFolder::deepTreeMemoryGrowsWithItsDepth()
{
    // A full path at the bottom is about 4,000 × 256 bytes, roughly 1 MB, so one path per level
    // would come to about 2 GB.
    const int depth = 4000;
    // Fails rather than shrinking the tree, since the test depends on this depth.
    QVERIFY(raiseDescriptorLimit(depth + 256) >= depth + 256);
    const QString dir = fresh(QStringLiteral("long-names"));
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    QVERIFY(makeChain(tree, depth, QByteArray(255, 'n')));
    // Read just before opening, so the growth of the peak belongs to the removal.
    const long before = peakKilobytes();
    const HeldFolder top = HeldFolder::open(tree);
    const bool removed = top.removeContents() && top.removeSelf();
    const long grown = peakKilobytes() - before;
    QVERIFY(removed);
    // The bound is 64 MiB, counted in KiB.
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
}

// With a handful of descriptors, the remover leaves the part of the tree it cannot enter, says
// so once, and follows nothing; here through the interpreter stand-in's RD, a process of its own.
void tst_HeldFolder::treeDeeperThanTheDescriptorLimit()
{
    const QString dir = fresh(QStringLiteral("descriptors"));
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(write(tree + QStringLiteral("/top.txt")));
    // 200 levels, deeper than 32 descriptors can hold open together.
    QVERIFY(makeChain(tree, 200, "d"));
    // A link to the thesis, which has to go as a link.
    QVERIFY(QFile::link(dir + QStringLiteral("/thesis"), tree + QStringLiteral("/link")));
    const QString script = dir + QStringLiteral("/rd.bat");
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script is run by the cmd found in systemToolsDir(), which removes the tree with RD.
        file.write(QStringLiteral("@echo off\r\nRD /S /Q \"%1\"\r\n").arg(tree).toUtf8());
    }
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    QProcess process;
    // The shell lowers the descriptor limit to 32 and then execs cmd with "/c" and the script:
    // "$0" is the cmd path and "$1" the script.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("ulimit -n 32 && exec \"$0\" /c \"$1\""),
                   systemToolsDir() + QStringLiteral("/cmd"), script});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Exactly one report for the part left behind, however many levels it holds.
    QCOMPARE(err.count(QStringLiteral("Removal left, no descriptor to enter:")), 1);
    QVERIFY2(err.contains(QStringLiteral(" - The system cannot open the file.")), qPrintable(err.left(2000)));
    // What it could reach went; the deep part stays; nothing beside the tree was touched.
    QVERIFY(!QFileInfo::exists(tree + QStringLiteral("/top.txt")));
    QVERIFY(!QFileInfo(tree + QStringLiteral("/link")).isSymLink());
    // The chain's first level stays; the removal could not enter all of it.
    QVERIFY(QFileInfo(tree + QStringLiteral("/d")).isDir());
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/chapter1.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/thesis/sub/chapter2.txt")));
    // The test's own process, with its usual limit, then removes what stayed.
    const HeldFolder top = HeldFolder::open(tree);
    QVERIFY(top.removeContents() && top.removeSelf());
}

// What the remover is refused (a folder it may not open, list or look into) is never taken for
// what is missing, empty or gone, and what cannot be emptied is not tried again. Shown by a
// process of another user, as root is refused nothing.
void tst_HeldFolder::whatTheRemoverMayNotReach_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QByteArray>("expected");
    // "open": the held folder "a" gets mode 0, so opening it as a child fails.
    QTest::newRow("a folder it may not open is no missing entry")
        << "open" << QByteArray::number(int(HeldFolder::Failed));
    // "list": with "a" at mode 0, a failed listing must count as having entries, not as empty.
    QTest::newRow("a folder it may not list is not empty") << "list" << QByteArray("entries");
    // "lookup": with the tree at mode 0, "a"'s name cannot be looked up, so the folder cannot be
    // removed.
    QTest::newRow("a name it may not look up is not gone") << "lookup" << QByteArray("stays");
    // "above": with the tree at mode 0, "tree/a" cannot be opened by its path, so it is neither
    // emptied nor removed.
    QTest::newRow("a target whose folder above it may not look into is not removed")
        << "above" << QByteArray::number(int(HeldFolder::Failed)) + " stays";
    // "empty": the tree is opened to 0777 but "a" stays 0755, so f.txt is refused once and "a" is
    // reported not empty once.
    QTest::newRow("a folder it may not empty is tried once")
        << "empty"
        << QByteArray("a/f.txt ") + QByteArray::number(int(HeldFolder::AccessDenied)) + "\na "
            + QByteArray::number(int(HeldFolder::NotEmpty)) + "\n";
}

void tst_HeldFolder::whatTheRemoverMayNotReach()
{
    QFETCH(QString, row);
    QFETCH(QByteArray, expected);
    const QString dir = fresh(QStringLiteral("refused-") + row);
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(write(tree + QStringLiteral("/a/f.txt")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    const QByteArray treeName = QFile::encodeName(tree);
    const QByteArray a = QFile::encodeName(tree + QStringLiteral("/a"));
    // Held by the test before the other user's process starts, as the remover would hold it.
    const HeldFolder top = HeldFolder::open(tree);
    const HeldFolder sub = top.child(QStringLiteral("a"));
    QVERIFY(top.isHeld() && sub.isHeld());
    std::function<QByteArray()> work;
    if (row == QLatin1String("open")) {
        QCOMPARE(::chmod(a.constData(), 0), 0);
        work = [&] { return QByteArray::number(int(top.child(QStringLiteral("a")).kind())); };
    } else if (row == QLatin1String("list")) {
        QCOMPARE(::chmod(a.constData(), 0), 0);
        work = [&] {
            bool listed = true;
            sub.entries(&listed);
            return QByteArray(sub.hasEntries(false) && !listed ? "entries" : "empty");
        };
    } else if (row == QLatin1String("above")) {
        QCOMPARE(::chmod(treeName.constData(), 0), 0);
        work = [&] {
            const HeldFolder target = HeldFolder::open(tree + QStringLiteral("/a"));
            QByteArray answer = QByteArray::number(int(target.kind()));
            // Either removal succeeding would show up as " removed".
            answer += target.removeContents() || target.removeSelf() ? " removed" : " stays";
            return answer;
        };
    } else if (row == QLatin1String("lookup")) {
        QCOMPARE(::chmod(treeName.constData(), 0), 0);
        work = [&] { return QByteArray(sub.removeSelf() ? "gone" : "stays"); };
    } else {
        QCOMPARE(::chmod(treeName.constData(), 0777), 0);
        work = [&] {
            QByteArray failures;
            HeldFolder::Observer observer;
            observer.failed = [&](const QString &path, HeldFolder::Failure failure) {
                // Each line is the path relative to the tree, a space and int(failure).
                failures += QFile::encodeName(path.mid(tree.size() + 1)) + ' '
                    + QByteArray::number(int(failure)) + '\n';
            };
            top.removeContents(&observer);
            return failures;
        };
    }
    bool ran = false;
    // The lambdas capture by reference, so every handle and name used here outlives the call.
    const QByteArray answer = runAsOtherUser(work, &ran);
    ::chmod(treeName.constData(), 0755);
    ::chmod(a.constData(), 0755);
    QVERIFY(ran);
    QCOMPARE(answer, expected);
    // In every row the refused file survives.
    QVERIFY(QFile::exists(tree + QStringLiteral("/a/f.txt")));
}

void tst_HeldFolder::walkPolicy_data()
{
    QTest::addColumn<int>("row");
    // One data row for each policy row, named by that row and carrying its index.
    const auto rows = walkRows<NativeBench>();
    for (size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << int(i);
}

void tst_HeldFolder::walkPolicy()
{
    QFETCH(int, row);
    const QString dir = fresh(QStringLiteral("walk%1").arg(row));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // Each row gets its own folder and bench.
    NativeBench bench(dir);
    // The row's checks go into the bench's failures, which are then printed together.
    walkRows<NativeBench>()[size_t(row)].run(bench);
    QVERIFY2(bench.failures().isEmpty(), qPrintable(bench.failures().join(QStringLiteral("; "))));
}

QRV_TEST_MAIN(tst_HeldFolder)
#include "tst_heldfolder.moc"
