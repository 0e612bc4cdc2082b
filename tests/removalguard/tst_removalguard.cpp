/*
 * Tests the removal guard in two ways. Table-driven rows judge path text against a fixed,
 * Windows-shaped set of places built by places(). Disk tests build real trees in the sandbox, aim
 * the guard's test hooks at them, then check what a removal leaves behind and what it logs. init()
 * and cleanup() reset those hooks and the case rule around every test, so no setting carries from
 * one test or row into the next. fresh() hands each disk test an emptied folder, and every disk
 * test passes its targets through QRV_REQUIRE_IN_SANDBOX before any removal runs.
 */
#include "heldfolder.h"
#include "logcapture.h"
#include "nativepath.h"
#include "otheruser.h"
#include "removalguard.h"
#include "sandboxcheck.h"
#include "systemfolders.h"
#include "testsandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

// QtTest runs each private slot as a test; a slot named X_data supplies the rows, and the slot X
// then runs once for each row.
class tst_RemovalGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before every test function and cleanup() after it, so both reset the
    // same state.
    void init();
    void cleanup();
    void decision_data();
    void decision();
    void devicePaths_data();
    void devicePaths();
    void shares_data();
    void shares();
    void machineNamesAreTheHosts();
    void unreadableFinalPathIsRefused();
    void heldFolderIsJudgedWhereItLies();
    void realPlaces_data();
    void realPlaces();
    void libraryFoldersAreTheSystemsNames();
    void composedFolder_data();
    void composedFolder();
    void composedFolderLiesStrictlyInside();
    void standardFolders_data();
    void standardFolders();
    void linkIsUnlinkedNotEmptied();
    void linksInsideTheTreeAreNotFollowed();
    void hiddenEntriesGoWithTheTree();
    void refusalLeavesEverythingAndIsLogged_data();
    void refusalLeavesEverythingAndIsLogged();
    void ownProfileContentsGo_data();
    void ownProfileContentsGo();
    void gameFolderHoldingTheInstallation_data();
    void gameFolderHoldingTheInstallation();
    void missingPathAndFileAreLeftAlone();
    void folderItMayNotOpenIsNoSuccess();

private:
    // Returns an emptied folder named after the test, below "guard/" in the sandbox, and records
    // it in m_dir.
    QString fresh(const QString &name);
    // Static helper that creates one small file together with any folders above it.
    static bool write(const QString &path);
    // Folder last handed out by fresh(); the tests use the returned value rather than reading
    // this.
    QString m_dir;
};

namespace {
// The profile as given, below the profiles folder /h/users.
const QString home = QStringLiteral("/h/users/ann");
// The same profile after its links are resolved, below /d/users; rows expect either spelling to
// count as the own profile.
const QString resolvedHome = QStringLiteral("/d/users/ann");
const QString appData = QStringLiteral("/h/users/ann/AppData/Roaming");
const QString startMenu = appData + QStringLiteral("/Microsoft/Windows/Start Menu");
// Lies below the named root /mnt/d, so game rows can place a folder at, above, inside or beside
// it.
const QString installation = QStringLiteral("/mnt/d/Games/Quorvane");

// A machine laid out as Windows lays it out, with the profiles folder /h/users.
RemovalGuard::Places places(bool game = false)
{
    // When game is false, installation stays unset, so the rule that a game folder may not hold
    // the installation has nothing to compare against.
    RemovalGuard::Places p;
    // Named roots are refused as FileSystemRoot even though they are not "/", as the "named root"
    // rows show.
    p.roots = QStringList {QStringLiteral("/mnt/d")};
    // Both spellings are listed, so each one and every folder above it is refused as HomeOrAbove.
    p.homes = QStringList {home, resolvedHome};
    p.appData = QStringList {appData};
    // Each entry is refused together with the folders above it: appData + "/Microsoft" sits above
    // startMenu and is refused as a standard folder, while folders inside any entry are allowed.
    p.standardFolders = QStringList {home + "/Desktop",
                                     home + "/Documents",
                                     home + "/Downloads",
                                     home + "/Pictures",
                                     home + "/Music",
                                     home + "/Videos",
                                     appData,
                                     home + "/AppData/Local",
                                     startMenu,
                                     startMenu + "/Programs",
                                     startMenu + "/Programs/Startup"};
    // A system folder is refused with everything inside it, unlike the shared roots below.
    p.systemFolders = QStringList {QStringLiteral("/w/Windows")};
    // /h/users is both a shared root and a profiles folder; the "above home" row still expects
    // HomeOrAbove, so that refusal is chosen ahead of SharedRoot for this path.
    p.sharedRoots
        = QStringList {QStringLiteral("/w/Program Files"), QStringLiteral("/w/Program Files (x86)"),
                       QStringLiteral("/w/ProgramData"), QStringLiteral("/h/users"),
                       QStringLiteral("/d/users")};
    // As given and with its links resolved (the profiles folder moved to /d/users).
    p.profilesFolders = QStringList {QStringLiteral("/h/users"), QStringLiteral("/d/users")};
    // Only inside these profiles, and inside sharedProfiles, may a removal reach below a profiles
    // folder.
    p.ownProfiles = QStringList {home, resolvedHome};
    // The public profile itself is refused as UserProfile, but folders inside it are allowed.
    p.sharedProfiles = QStringList {QStringLiteral("/h/users/Public")};
    if (game)
        p.installation = QStringList {installation};
    return p;
}
} // namespace

void tst_RemovalGuard::init()
{
    // Clears every hook set through setTestRoots, setTestHome and the other setters, and turns off
    // case folding, so each test starts from the real system's places.
    RemovalGuard::resetTestHooks();
    NativePath::setCaseInsensitiveForTest(false);
}

void tst_RemovalGuard::cleanup()
{
    RemovalGuard::resetTestHooks();
    NativePath::setCaseInsensitiveForTest(false);
}

QString tst_RemovalGuard::fresh(const QString &name)
{
    // Each test gets its own subfolder, so a leftover tree from one test never shows up in
    // another.
    m_dir = TestSandbox::current().path(QStringLiteral("guard/") + name);
    // The folders a test here removes lie in this one, and the environment's places in the
    // sandbox.
    const QString violation = environmentViolation(m_dir);
    // qFatal ends the whole process, so when environmentViolation reports anything, no later test
    // removes anything either.
    if (!violation.isEmpty())
        qFatal("%s", qPrintable(violation));
    // Clears what an earlier run left behind; the folder is then made again, empty.
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    return m_dir;
}

bool tst_RemovalGuard::write(const QString &path)
{
    // Making the parent folders first lets a deep path such as tree + "/a/file.txt" be written in
    // one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when the file opened and both bytes were written.
    return file.open(QIODevice::WriteOnly) && file.write("x\n") == 2;
}

void tst_RemovalGuard::decision_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<bool>("game"); // judged as a game folder of the installation
    // Refusals are stored as int so that rows can hold any enum value and QCOMPARE prints a number
    // on a mismatch.
    QTest::addColumn<int>("refusal");

    // Short names for the refusals used in many rows below.
    const int ok = RemovalGuard::NotRefused;
    const int standard = RemovalGuard::StandardFolder;
    const int system = RemovalGuard::SystemFolder;
    const int shared = RemovalGuard::SharedRoot;
    const int profile = RemovalGuard::UserProfile;
    const int otherProfile = RemovalGuard::InsideOtherProfile;
    const int installationOrAbove = RemovalGuard::InstallationOrAbove;
    // An empty path gets its own refusal, not NotAbsolute.
    QTest::newRow("empty") << "" << false << false << int(RemovalGuard::EmptyPath);
    // "." and ".." are relative, and a relative path is refused before any cleaning could turn it
    // into a real folder.
    QTest::newRow(".") << "." << false << false << int(RemovalGuard::NotAbsolute);
    QTest::newRow("..") << ".." << false << false << int(RemovalGuard::NotAbsolute);
    // Refused even as a game folder: the absoluteness test comes first.
    QTest::newRow("relative game") << "games\\G" << false << true << int(RemovalGuard::NotAbsolute);
    QTest::newRow("relative with slash")
        << "games/G" << false << false << int(RemovalGuard::NotAbsolute);
    // "//./" and "/tmp/.." both clean to "/", so the root is recognised after the text is
    // normalised, not by its spelling.
    QTest::newRow("root") << "/" << false << false << int(RemovalGuard::FileSystemRoot);
    QTest::newRow("root spelled long")
        << "//./" << false << false << int(RemovalGuard::FileSystemRoot);
    QTest::newRow("root by dots") << "/tmp/.." << false << false
                                  << int(RemovalGuard::FileSystemRoot);
    // A root taken from Places::roots, with or without a trailing separator.
    QTest::newRow("named root") << "/mnt/d" << false << false << int(RemovalGuard::FileSystemRoot);
    QTest::newRow("named root, trailing")
        << "/mnt/d/" << false << false << int(RemovalGuard::FileSystemRoot);
    // The home itself, written plainly, with a trailing separator, or reached through "x/.."
    // (which cleans back to the home).
    QTest::newRow("home") << home << false << false << int(RemovalGuard::HomeOrAbove);
    QTest::newRow("home, trailing")
        << home + "/" << false << false << int(RemovalGuard::HomeOrAbove);
    QTest::newRow("home by dots") << home + "/x/.." << false << false
                                  << int(RemovalGuard::HomeOrAbove);
    // Every folder above the home is refused the same way: /h/users and /h.
    QTest::newRow("above home") << "/h/users" << false << false << int(RemovalGuard::HomeOrAbove);
    QTest::newRow("two above home") << "/h" << false << false << int(RemovalGuard::HomeOrAbove);
    // Under the default case-sensitive rule, "/h/Users/Ann" is a different folder from the home,
    // so it is allowed; with the Windows rule it names the home and is refused.
    QTest::newRow("home in other case") << "/h/Users/Ann" << false << false << ok;
    QTest::newRow("home in other case, Windows rule")
        << "/h/Users/Ann" << true << false << int(RemovalGuard::HomeOrAbove);
    // AppData and the folder above it are refused as AppDataFolder; folders inside them are
    // allowed.
    QTest::newRow("appdata") << appData << false << false << int(RemovalGuard::AppDataFolder);
    QTest::newRow("above appdata")
        << home + "/AppData" << false << false << int(RemovalGuard::AppDataFolder);
    // The Windows rule matches in any case, and the trailing separator is ignored.
    QTest::newRow("appdata, Windows rule")
        << "/h/users/ann/appdata/roaming/" << true << false << int(RemovalGuard::AppDataFolder);
    QTest::newRow("inside appdata") << appData + "/Corvalith/QRV" << false << false << ok;
    // Folders inside the home and inside a named root are not refused by any rule in places().
    QTest::newRow("inside home") << home + "/Games/G" << false << false << ok;
    QTest::newRow("inside a named root") << "/mnt/d/Games" << false << false << ok;

    // The user's standard folders, each refused with the folders above it.
    for (const char *folder : {"/Desktop", "/Documents", "/Downloads", "/Pictures", "/Music",
                               "/Videos", "/AppData/Local"}) {
        QTest::newRow(folder) << home + folder << false << false << standard;
        QTest::newRow(qPrintable(QStringLiteral("%1 as a game").arg(folder)))
            << home + folder + "/" << false << true << standard;
        QTest::newRow(qPrintable(QStringLiteral("inside %1").arg(folder)))
            << home + folder + "/Quorvane" << false << false << ok;
    }
    // Both the case rule and the game flag are on in this row.
    QTest::newRow("documents, Windows rule") << home + "/documents" << true << true << standard;
    QTest::newRow("start menu") << startMenu << false << false << standard;
    QTest::newRow("programs") << startMenu + "/Programs" << false << false << standard;
    QTest::newRow("startup") << startMenu + "/Programs/Startup" << false << false << standard;
    // appData + "/Microsoft" lies above the start menu, so it is refused as a standard folder, not
    // as an AppData folder.
    QTest::newRow("above the start menu") << appData + "/Microsoft" << false << false << standard;
    // A program's own folder inside Programs is allowed, even though Programs and Startup are
    // refused.
    QTest::newRow("inside programs") << startMenu + "/Programs/Quorvane" << false << false << ok;

    // The operating system's own folders, with everything inside them.
    QTest::newRow("windows folder") << "/w/Windows" << false << false << system;
    // Everything inside a system folder is refused, and being a game folder changes nothing.
    QTest::newRow("inside the windows folder") << "/w/Windows/System32" << false << true << system;
    QTest::newRow("windows folder, Windows rule") << "/W/WINDOWS/Fonts" << true << false << system;
    // "/w/Games/../Windows/Temp" cleans to "/w/Windows/Temp", which lies inside the system folder.
    QTest::newRow("windows folder by dots")
        << "/w/Games/../Windows/Temp" << false << false << system;
    // "/w/Windows.old" starts with the same text but is not inside "/w/Windows", so matching goes
    // by whole path parts.
    QTest::newRow("beside the windows folder") << "/w/Windows.old" << false << false << ok;

    // Shared roots of programs and data: themselves and above, not inside.
    QTest::newRow("program files") << "/w/Program Files" << false << false << shared;
    QTest::newRow("program files (x86)") << "/w/Program Files (x86)/" << false << true << shared;
    QTest::newRow("programdata") << "/w/ProgramData" << false << false << shared;
    QTest::newRow("above the shared roots") << "/w" << false << false << shared;
    QTest::newRow("a program in program files")
        << "/w/Program Files/Quorvane" << false << false << ok;
    QTest::newRow("a program's data") << "/w/ProgramData/Quorvane" << false << true << ok;

    // Every user's profile.
    QTest::newRow("another user's profile") << "/h/users/bob" << false << false << profile;
    QTest::newRow("public profile") << "/h/users/Public" << false << true << profile;
    // home + "/../bob/" cleans to another profile below /h/users.
    QTest::newRow("another profile by dots") << home + "/../bob/" << false << false << profile;
    // The resolved profiles folder /d/users counts the same way as /h/users.
    QTest::newRow("another user's profile, resolved") << "/d/users/bob" << false << false
                                                      << profile;

    // Inside another user's profile: only the user's own profile and the shared ones are the
    // user's to remove from.
    QTest::newRow("inside another profile") << "/h/users/bob/Documents" << false << false
                                            << otherProfile;
    QTest::newRow("deep inside another profile, as a game")
        << "/h/users/bob/AppData/Local/Games/G" << false << true << otherProfile;
    QTest::newRow("inside another profile, resolved")
        << "/d/users/bob/Games/G" << false << false << otherProfile;
    QTest::newRow("inside another profile by dots")
        << home + "/../bob/Games/" << false << false << otherProfile;
    QTest::newRow("inside another profile, Windows rule")
        << "/H/USERS/BOB/Games" << true << false << otherProfile;
    // A profile whose name only begins with the own profile's name is someone else's.
    QTest::newRow("inside a profile named like the own one")
        << home + "-old/Games" << false << false << otherProfile;
    // Under the case-sensitive rule, a name that differs only in case is a different profile; the
    // Windows-rule row below allows it.
    QTest::newRow("own profile in other case is another") << "/h/users/ANN/Games" << false
                                                          << false << otherProfile;
    // Folders inside the public profile may be removed, in either case rule.
    QTest::newRow("inside the public profile") << "/h/users/Public/Games/G" << false << true
                                               << ok;
    QTest::newRow("inside the public profile, Windows rule")
        << "/h/users/public/Documents/G" << true << false << ok;
    // The resolved spelling of the own profile is also the user's own.
    QTest::newRow("inside the own profile, resolved")
        << resolvedHome + "/Games/G" << false << true << ok;
    QTest::newRow("own profile in other case, Windows rule")
        << "/h/Users/ANN/Games" << true << false << ok;
    QTest::newRow("inside the own profile's appdata")
        << appData + "/Corvalith/QRV/standalone" << false << false << ok;

    // A game folder never holds the installation.
    QTest::newRow("game at the installation")
        << installation << false << true << installationOrAbove;
    QTest::newRow("game above the installation, by dots")
        << installation + "/.." << false << true << installationOrAbove;
    // Two levels above, written with a trailing separator.
    QTest::newRow("game two above the installation")
        << "/mnt/d/Games/" << false << true << installationOrAbove;
    QTest::newRow("game at the installation, Windows rule")
        << "/mnt/d/games/QUORVANE" << true << true << installationOrAbove;
    // Folders inside or beside the installation may be game folders.
    QTest::newRow("game inside the installation")
        << installation + "/games/ember" << false << true << ok;
    QTest::newRow("game beside the installation") << "/mnt/d/Games/Ember" << false << true << ok;
    // "-old" appended to the name makes a sibling, not a folder above the installation.
    QTest::newRow("installation's name as a game prefix")
        << installation + "-old" << false << true << ok;
    // The same path passes when it is not judged as a game folder, because places(false) sets no
    // installation.
    QTest::newRow("installation, not a game") << installation << false << false << ok;
}

void tst_RemovalGuard::decision()
{
    QFETCH(QString, path);
    QFETCH(bool, caseInsensitive);
    QFETCH(bool, game);
    QFETCH(int, refusal);
    // The case rule stays set only until cleanup() resets it after this row.
    NativePath::setCaseInsensitiveForTest(caseInsensitive);
    // places(game) adds the installation only for game rows, so the installation rule applies only
    // to them.
    QCOMPARE(int(RemovalGuard::folderRefusal(path, places(game))), refusal);
    // A game folder is judged by the same rule and more.
    if (!game && refusal != RemovalGuard::NotRefused)
        QCOMPARE(int(RemovalGuard::folderRefusal(path, places(true))), refusal);
}

// Where paths begin at a drive (Windows), the device namespaces reach volumes without a drive
// letter, such as the EFI system partition: they are refused, and so is anything that begins at
// neither a drive letter nor a share.
void tst_RemovalGuard::devicePaths_data()
{
    // The refused column means the refusal is DevicePath in particular, not just any refusal.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    // The long "\\?\" prefix with GLOBALROOT, written with backslashes and then with forward
    // slashes.
    QTest::newRow("global root") << "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\EFI\\Quorvane" << true;
    QTest::newRow("global root, slashes") << "//?/GLOBALROOT/Device/HarddiskVolume1/EFI" << true;
    QTest::newRow("volume name") << "\\\\?\\Volume{0a1b2c3d-0000-0000-0000-100000000000}\\Games" << true;
    // Device and long forms are refused even when they name a drive letter.
    QTest::newRow("device, drive") << "\\\\.\\C:\\Games\\Quorvane" << true;
    QTest::newRow("long form, drive") << "\\\\?\\C:\\Games\\Quorvane" << true;
    QTest::newRow("object manager") << "\\??\\C:\\Games\\Quorvane" << true;
    // A server name with no share after it is not a share.
    QTest::newRow("a server without a share") << "\\\\server" << true;
    // A path rooted at "\" with no drive letter is refused as well.
    QTest::newRow("rooted without a drive") << "\\Games\\Quorvane" << true;
    // Only drive-letter paths and server\share paths pass this rule.
    QTest::newRow("drive") << "D:\\Games\\Quorvane" << false;
    QTest::newRow("drive, slashes") << "D:/Games/Quorvane" << false;
    QTest::newRow("share") << "\\\\server\\share\\Games" << false;
}

void tst_RemovalGuard::devicePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    // drivePaths switches the judging to paths that begin at a drive; the other places stay as in
    // places().
    RemovalGuard::Places drives = places();
    drives.drivePaths = true;
    // The match on DevicePath must hold exactly: it appears for refused rows and never for the
    // others.
    QCOMPARE(RemovalGuard::folderRefusal(path, drives) == RemovalGuard::DevicePath, refused);
    // Here, where paths begin at "/", the rule has no say.
    QVERIFY(RemovalGuard::folderRefusal(path, places()) != RemovalGuard::DevicePath);
}

// Where paths begin at a drive, a share of this machine reaches its folders past every rule
// above (its administrative shares reach the whole drive), and an administrative share of any
// server is the administrator's; other shares are the user's.
void tst_RemovalGuard::shares_data()
{
    // Each row expects ShareOfThisMachine, AdministrativeShare or NotRefused; the ok rows are
    // checked only for the absence of the three share and device refusals.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("refusal");
    const int local = RemovalGuard::ShareOfThisMachine;
    const int administrative = RemovalGuard::AdministrativeShare;
    const int ok = RemovalGuard::NotRefused;

    // Every spelling in this group must be recognised as this machine, so the server name has to
    // be read in all these forms, not compared as plain text.
    QTest::newRow("localhost, drive share") << "\\\\localhost\\C$\\Windows\\System32" << local;
    QTest::newRow("localhost, other case") << "\\\\LocalHost\\Games\\G" << local;
    QTest::newRow("localhost, slashes") << "//localhost/Games/G" << local;
    QTest::newRow("localhost, fully qualified") << "\\\\localhost.\\Games\\G" << local;
    QTest::newRow("localhost, WebDAV") << "\\\\localhost@SSL@443\\DavWWWRoot\\G" << local;
    QTest::newRow("127.0.0.1") << "\\\\127.0.0.1\\Games\\G" << local;
    QTest::newRow("127.1.2.3") << "\\\\127.1.2.3\\Games\\G" << local;
    QTest::newRow("127.1, short form") << "\\\\127.1\\Games\\G" << local;
    // Numeric spellings that are not four dotted decimals, all expected to reach this machine.
    QTest::newRow("one number") << "\\\\2130706433\\Games\\G" << local;
    QTest::newRow("hexadecimal") << "\\\\0x7f000001\\Games\\G" << local;
    QTest::newRow("hexadecimal parts") << "\\\\0x7F.0.0.0x1\\Games\\G" << local;
    QTest::newRow("octal") << "\\\\0177.0.0.01\\Games\\G" << local;
    QTest::newRow("127.0.0.1, trailing dot") << "\\\\127.0.0.1.\\Games\\G" << local;
    // IPv6 loopback spellings, bare and in brackets.
    QTest::newRow("::1") << "\\\\::1\\Games\\G" << local;
    QTest::newRow("[::1]") << "\\\\[::1]\\Games\\G" << local;
    // Names in the ipv6-literal.net form, where "-" stands for ":" and "s" starts a zone; case and
    // written-out zeros do not matter.
    QTest::newRow("::1 as a literal name") << "\\\\--1.ipv6-literal.net\\C$\\Windows" << local;
    QTest::newRow("::1 written out, literal name")
        << "\\\\0-0-0-0-0-0-0-1.ipv6-literal.net\\Games" << local;
    QTest::newRow("::1 with zeros, literal name, other case")
        << "\\\\0000--0001.IPV6-LITERAL.NET\\Games" << local;
    QTest::newRow("::1 with a zone, literal name") << "\\\\--1s12.ipv6-literal.net\\Games" << local;
    QTest::newRow("mapped 127.0.0.1, literal name")
        << "\\\\--ffff-127.0.0.1.ipv6-literal.net\\Games" << local;
    QTest::newRow("mapped 127.0.0.1, hexadecimal, literal name")
        << "\\\\--ffff-7f00-1.ipv6-literal.net\\Games" << local;
    // The server named "." or "?" after a long-form UNC prefix.
    QTest::newRow("server .") << "\\\\?\\UNC\\.\\Games\\G" << local;
    QTest::newRow("server ?") << "\\\\?\\UNC\\?\\Games\\G" << local;
    // Long, device and object-manager prefixes before UNC reach the same server.
    QTest::newRow("long form, localhost") << "\\\\?\\UNC\\localhost\\C$\\Windows" << local;
    QTest::newRow("long form, lower case") << "\\\\?\\unc\\127.0.0.1\\Games" << local;
    QTest::newRow("device form, localhost") << "\\\\.\\UNC\\localhost\\Games" << local;
    QTest::newRow("object manager form, localhost") << "\\??\\UNC\\localhost\\Games" << local;
    // These names come from drives.machineNames set in shares(); matching ignores case and a
    // trailing dot.
    QTest::newRow("NetBIOS name") << "\\\\GAMING-PC\\Games\\G" << local;
    QTest::newRow("NetBIOS name, other case") << "\\\\gaming-pc\\Games\\G" << local;
    QTest::newRow("DNS host name") << "\\\\Gaming-Pc\\Users\\bob" << local;
    QTest::newRow("fully qualified name") << "\\\\gaming-pc.corp.example\\Games" << local;
    QTest::newRow("fully qualified name, trailing dot")
        << "\\\\GAMING-PC.CORP.EXAMPLE.\\Games" << local;
    QTest::newRow("own name, long form") << "\\\\?\\UNC\\gaming-pc\\Games" << local;

    // Drive-letter shares and ADMIN$ are refused on any server, in any case and in the long form.
    QTest::newRow("drive share of a server") << "\\\\fileserver\\C$\\Games\\G" << administrative;
    QTest::newRow("drive share, lower case") << "\\\\fileserver\\d$\\Games" << administrative;
    QTest::newRow("ADMIN$") << "\\\\fileserver\\ADMIN$\\Temp" << administrative;
    QTest::newRow("admin$, slashes") << "//fileserver/admin$" << administrative;
    QTest::newRow("drive share, long form") << "\\\\?\\UNC\\fileserver\\E$\\G" << administrative;

    QTest::newRow("a file server's share") << "\\\\fileserver\\Games\\G" << ok;
    // A share whose name only ends in "$" is not administrative.
    QTest::newRow("a hidden share of the user's") << "\\\\fileserver\\users$\\ann\\AppData" << ok;
    // "CD$" has two letters, so it does not name a drive share.
    QTest::newRow("a share named like a drive") << "\\\\fileserver\\CD$\\G" << ok;
    // Names that only begin like this machine's name, localhost or the loopback address belong to
    // other servers.
    QTest::newRow("a server named like this one") << "\\\\gaming-pc-2\\Games" << ok;
    QTest::newRow("a server named like localhost") << "\\\\localhostx\\Games" << ok;
    QTest::newRow("a name beginning with the loopback")
        << "\\\\127.0.0.1.example\\Games" << ok;
    QTest::newRow("another address") << "\\\\128.0.0.1\\Games" << ok;
    // A link-local literal name is not this machine.
    QTest::newRow("a link-local literal name") << "\\\\fe80--1s4.ipv6-literal.net\\Games" << ok;
}

void tst_RemovalGuard::shares()
{
    QFETCH(QString, path);
    QFETCH(int, refusal);
    RemovalGuard::Places drives = places();
    drives.drivePaths = true;
    // Three spellings of this machine's names; the rows above test case and trailing-dot variants
    // against them.
    drives.machineNames = QStringList {"GAMING-PC", "gaming-pc", "gaming-pc.corp.example"};
    const int judged = RemovalGuard::folderRefusal(path, drives);
    // An allowed share may still be refused by a later rule (those rules take backslashes as part
    // of a name), so only the share and device refusals are excluded here, and describe() labels
    // any failure.
    if (refusal == RemovalGuard::NotRefused) {
        // The share lets the path through to the other rules (which here take backslashes as
        // part of a name).
        QVERIFY2(judged != RemovalGuard::ShareOfThisMachine
                     && judged != RemovalGuard::AdministrativeShare
                     && judged != RemovalGuard::DevicePath,
                 qPrintable(RemovalGuard::describe(RemovalGuard::Refusal(judged))));
    } else {
        // Refused rows must name exactly the expected share refusal.
        QCOMPARE(judged, refusal);
    }
    // Here such a text names a folder below "/".
    const int here = RemovalGuard::folderRefusal(path, places());
    QVERIFY(here != RemovalGuard::ShareOfThisMachine && here != RemovalGuard::AdministrativeShare);
}

// The stand-in of the computer's names is the host's name.
void tst_RemovalGuard::machineNamesAreTheHosts()
{
    // The real host name must be non-empty and must be among systemPlaces().machineNames, compared
    // in any case.
    const QString host = QSysInfo::machineHostName();
    QVERIFY(!host.isEmpty());
    QVERIFY(RemovalGuard::systemPlaces().machineNames.contains(host, Qt::CaseInsensitive));
    // Only drivePaths is changed, so the machine names come from the running system.
    RemovalGuard::Places drives = RemovalGuard::systemPlaces();
    drives.drivePaths = true;
    // An upper-cased host name is still judged this machine, so the match ignores case.
    QCOMPARE(int(RemovalGuard::folderRefusal("\\\\" + host.toUpper() + "\\Games\\G", drives)),
             int(RemovalGuard::ShareOfThisMachine));
}

// A folder whose final path cannot be read (on Windows, one on a volume without a drive letter)
// is refused: nothing is known of where it lies.
void tst_RemovalGuard::unreadableFinalPathIsRefused()
{
    // The tree holds a file, so a removal that went ahead would leave visible traces.
    const QString dir = fresh(QStringLiteral("unreadable"));
    const QString tree = dir + QStringLiteral("/EFI");
    QVERIFY(write(tree + QStringLiteral("/BOOT/bootx64.efi")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // Marks the tree's final path as unreadable; it is cleared again before any check, so a
    // failing QVERIFY cannot leave it set for later tests.
    HeldFolder::setUnreadableFinalPathsForTest({tree});
    LogCapture log;
    // Both the removal and the judgement of the held folder are expected to refuse, each logging
    // one message, which makes the count of 2 below.
    const bool removed = RemovalGuard::removeRecursively(tree);
    const bool allowed = RemovalGuard::allowsFolder(HeldFolder::open(tree), RemovalGuard::systemPlaces());
    HeldFolder::setUnreadableFinalPathsForTest({});
    QVERIFY(!removed);
    QVERIFY(!allowed);
    QVERIFY(QFile::exists(tree + QStringLiteral("/BOOT/bootx64.efi")));
    QCOMPARE(log.messages().filter(QStringLiteral("its final path cannot be read")).size(), 2);
    // A path whose folder above is missing has no final path either: judged by its path, it is
    // refused; handed to a removal, there is simply nothing to remove.
    QVERIFY(!RemovalGuard::allowsFolder(dir + QStringLiteral("/gone/x")));
    // With nothing on disk there is nothing to remove, and that counts as success.
    QVERIFY(RemovalGuard::removeRecursively(dir + QStringLiteral("/gone/x")));
}

// A folder held and then moved into a system folder is judged where its handle says it lies,
// not where its path text leads now (an ordinary folder took that place).
void tst_RemovalGuard::heldFolderIsJudgedWhereItLies()
{
    const QString dir = fresh(QStringLiteral("moved"));
    const QString game = dir + QStringLiteral("/library/G");
    const QString system = dir + QStringLiteral("/system");
    QVERIFY(write(game + QStringLiteral("/game.exe")));
    QVERIFY(write(system + QStringLiteral("/kernel.bin")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // The sandbox folder "system" now counts as a system folder for systemPlaces().
    RemovalGuard::setTestSystemFolders({system});
    // The folder is held before it moves, so the handle follows it into the system folder.
    const HeldFolder held = HeldFolder::open(game);
    QVERIFY(held.isHeld());
    // After the rename the held folder lies at system/G, and a new, ordinary folder is made at its
    // old path.
    QVERIFY(QFile::rename(game, system + QStringLiteral("/G")));
    QVERIFY(write(game + QStringLiteral("/other.txt")));
    LogCapture log;
    // Refused because the handle places the folder inside the system folder, whatever now lies at
    // the old path text.
    QVERIFY(!RemovalGuard::removeFolder(held, RemovalGuard::systemPlaces()));
    // Neither the moved folder nor the ordinary one at the old path is touched.
    QVERIFY(QFile::exists(system + QStringLiteral("/G/game.exe")));
    QVERIFY(QFile::exists(game + QStringLiteral("/other.txt")));
    QVERIFY(!log.messages().filter(QStringLiteral("Removal refused:")).isEmpty());
}

// The running system's places, judged only: nothing is handed to an operation.
void tst_RemovalGuard::realPlaces_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("refusal");
    // Rows are judged against the running system's places, so expectations depend on where the
    // sandbox puts the home and APPDATA.
    const int home = RemovalGuard::HomeOrAbove;
    const int system = RemovalGuard::SystemFolder;
    const int shared = RemovalGuard::SharedRoot;
    QTest::newRow("root") << "/" << int(RemovalGuard::FileSystemRoot);
    QTest::newRow("sandbox home") << QDir::homePath() << home;
    // The folder above the home is refused as well.
    QTest::newRow("above the sandbox home") << QFileInfo(QDir::homePath()).path() << home;
    // APPDATA is read from the environment, so the row judges whatever folder it names there.
    QTest::newRow("APPDATA") << qEnvironmentVariable("APPDATA") << int(RemovalGuard::AppDataFolder);
    QTest::newRow("inside the sandbox home") << QDir::homePath() + "/Games" << 0;
    // System folders, each with everything inside them: /proc/self and /run/user show that depth
    // does not matter.
    for (const char *folder : {"/usr", "/usr/share/doc/bash", "/etc", "/bin", "/sbin", "/lib",
                               "/boot", "/dev", "/proc/self", "/sys", "/run", "/run/user"})
        QTest::newRow(folder) << folder << system;
    // These are shared roots unless the home lies below one, in which case they are refused as
    // HomeOrAbove.
    for (const char *folder : {"/opt", "/srv", "/var", "/mnt", "/media", "/tmp", "/home", "/tmp/"}) {
        // The sandbox's home may lie in one of them.
        const bool aboveHome
            = QString(QDir::homePath() + '/').startsWith(QDir::cleanPath(folder) + '/');
        QTest::newRow(folder) << folder << (aboveHome ? home : shared);
    }
    // A folder directly below /home is a profile, and anything below it is inside another profile.
    QTest::newRow("a profile") << "/home/someone" << int(RemovalGuard::UserProfile);
    QTest::newRow("inside a profile") << "/home/someone/Games"
                                      << int(RemovalGuard::InsideOtherProfile);
    QTest::newRow("a program in /opt") << "/opt/Quorvane" << 0;
    QTest::newRow("inside /tmp") << "/tmp/qrv-launcher" << 0;
    // Only the library folders the system has are its own, not every name beginning with "lib".
    QTest::newRow("a game in /library") << "/library/glint" << 0;
    QTest::newRow("a game in /libraries") << "/libraries/glint" << 0;
    // These rows exist only where the machine has the folder, because only existing library
    // folders are system folders.
    for (const char *folder : {"/lib32", "/lib64", "/libx32"}) {
        if (QFileInfo(QLatin1String(folder)).isDir())
            QTest::newRow(folder) << QStringLiteral("%1/glint").arg(folder) << system;
    }
}

void tst_RemovalGuard::realPlaces()
{
    QFETCH(QString, path);
    QFETCH(int, refusal);
    // Called without places, so the running system's places are used.
    QCOMPARE(int(RemovalGuard::folderRefusal(path)), refusal);
}

void tst_RemovalGuard::libraryFoldersAreTheSystemsNames()
{
    const QString root = fresh(QStringLiteral("libraries"));
    // Only lib and lib64 are real library folders here; library/glint, libraries and lib-old are
    // folders that merely begin with "lib".
    for (const char *folder : {"/lib", "/lib64", "/library/glint", "/libraries", "/lib-old"})
        QVERIFY(QDir().mkpath(root + QLatin1String(folder)));
    // libx32 is made as a file, so it is left out even though its name matches.
    QVERIFY(write(root + QStringLiteral("/libx32")));
    // The result must hold exactly lib and lib64, in that order.
    QCOMPARE(SystemFolders::libraryFolders(root),
             QStringList({root + QStringLiteral("/lib"), root + QStringLiteral("/lib64")}));
}

void tst_RemovalGuard::composedFolder_data()
{
    // value is the text of one composed level; nested lets it hold several levels separated by "\"
    // or "/"; mayBeEmpty lets it be empty.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("mayBeEmpty");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("name") << "Quorvane" << false << false << true;
    // Dots and blanks inside a name are allowed; only "." or ".." as a whole level is rejected.
    QTest::newRow("name with dots and blanks") << "Quorvane 2.0 ..x" << false << false << true;
    QTest::newRow("empty") << "" << false << false << false;
    // An empty value passes only when mayBeEmpty says the system drops the level.
    QTest::newRow("empty where the system drops it") << "" << false << true << true;
    QTest::newRow(".") << "." << false << false << false;
    // ".." is refused even when empty values are allowed.
    QTest::newRow("..") << ".." << false << true << false;
    // Without nested, either separator in the value is refused.
    QTest::newRow("backslash") << "a\\b" << false << false << false;
    QTest::newRow("slash") << "a/b" << false << false << false;
    // Climbing with ".." is refused even when nesting is allowed.
    QTest::newRow("climbing") << "../../../Documents/thesis" << true << false << false;
    QTest::newRow("nested") << "Corvalith\\Quorvane" << true << false << true;
    QTest::newRow("nested, climbing") << "Corvalith\\..\\..\\x" << true << false << false;
    // A trailing "\" leaves an empty level, which is refused even with mayBeEmpty.
    QTest::newRow("nested, empty level") << "Corvalith\\" << true << true << false;
    QTest::newRow("nested, slash in a level") << "Corvalith\\a/../.." << true << false << false;
    // Windows takes "/" between two levels as it takes "\\".
    QTest::newRow("nested with a slash") << "Corvalith/Quorvane" << true << false << true;
    QTest::newRow("nested, both separators")
        << "Corvalith/Games\\Quorvane" << true << false << true;
    QTest::newRow("nested with slashes, climbing") << "Corvalith/../.." << true << false << false;
    // "//" leaves an empty level between two names.
    QTest::newRow("nested, empty level between slashes")
        << "Corvalith//Quorvane" << true << false << false;
}

void tst_RemovalGuard::composedFolder()
{
    QFETCH(QString, value);
    QFETCH(bool, nested);
    QFETCH(bool, mayBeEmpty);
    QFETCH(bool, allowed);
    // Every row composes its folder under the start menu's Programs folder.
    const QString base = startMenu + "/Programs";
    // Backslashes become "/" and a fixed last level is added: a nested value "a\b" gives base +
    // "/a/b/Quorvane".
    const QString path
        = base + "/" + QString(value).replace(QLatin1Char('\\'), QLatin1Char('/')) + "/Quorvane";
    LogCapture log;
    // The one entry gives the level's name, its value and the two flags, in the order the guard's
    // entry type expects.
    QCOMPARE(RemovalGuard::allowsComposedFolder(base, path,
                                                {{"StartMenuDir", value, mayBeEmpty, nested}}),
             allowed);
    // A refusal must name the offending level in the log.
    if (!allowed)
        QVERIFY(log.messages().join('\n').contains("StartMenuDir"));
}

// Whatever the levels, the folder must lie strictly inside the place it is composed under.
void tst_RemovalGuard::composedFolderLiesStrictlyInside()
{
    const QString base = startMenu + "/Programs";
    LogCapture log;
    // base + "/." cleans to the base itself, which is not strictly inside it.
    QVERIFY(!RemovalGuard::allowsComposedFolder(base, base + "/.", {}));
    // "x/../../y" cleans to a sibling of the base, outside it.
    QVERIFY(!RemovalGuard::allowsComposedFolder(base, base + "/x/../../y", {}));
    QVERIFY(RemovalGuard::allowsComposedFolder(base, base + "/y", {}));
}

void tst_RemovalGuard::standardFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    // Each row judges the folder Qt reports for this session, so the expectations follow the
    // sandbox's environment.
    auto location = [](QStandardPaths::StandardLocation l) {
        return QStandardPaths::writableLocation(l);
    };
    QTest::newRow("desktop") << location(QStandardPaths::DesktopLocation) << true;
    QTest::newRow("desktop, trailing") << location(QStandardPaths::DesktopLocation) + "/" << true;
    QTest::newRow("documents") << location(QStandardPaths::DocumentsLocation) << true;
    QTest::newRow("downloads") << location(QStandardPaths::DownloadLocation) << true;
    QTest::newRow("pictures") << location(QStandardPaths::PicturesLocation) << true;
    QTest::newRow("music") << location(QStandardPaths::MusicLocation) << true;
    QTest::newRow("videos") << location(QStandardPaths::MoviesLocation) << true;
    // GenericDataLocation counts as local application data here.
    QTest::newRow("local application data")
        << location(QStandardPaths::GenericDataLocation) << true;
    // The autostart folder below the generic config location counts as the startup folder.
    QTest::newRow("startup") << location(QStandardPaths::GenericConfigLocation) + "/autostart"
                             << true;
    QTest::newRow("inside pictures")
        << location(QStandardPaths::PicturesLocation) + "/2023.07.14.1" << false;
    QTest::newRow("start menu") << location(QStandardPaths::ApplicationsLocation) << true;
    // The folder above the applications folder is refused too.
    QTest::newRow("above start menu")
        << QFileInfo(location(QStandardPaths::ApplicationsLocation)).path() << true;
    QTest::newRow("appdata") << qEnvironmentVariable("APPDATA") << true;
    QTest::newRow("inside desktop")
        << location(QStandardPaths::DesktopLocation) + "/Quorvane" << false;
    QTest::newRow("inside start menu")
        << location(QStandardPaths::ApplicationsLocation) + "/Quorvane" << false;
    // A folder in the sandbox outside the standard places is allowed.
    QTest::newRow("elsewhere") << TestSandbox::current().path("launcher") << false;
}

void tst_RemovalGuard::standardFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QCOMPARE(RemovalGuard::folderRefusal(path) != RemovalGuard::NotRefused, refused);
}

void tst_RemovalGuard::linkIsUnlinkedNotEmptied()
{
    const QString dir = fresh(QStringLiteral("link"));
    const QString target = dir + QStringLiteral("/library");
    const QString link = dir + QStringLiteral("/games");
    QVERIFY(write(target + QStringLiteral("/G/game.exe")));
    // games is a link to library, which holds a game tree.
    QVERIFY(QFile::link(target, link));
    QRV_REQUIRE_IN_SANDBOX(QStringList({target, link}));

    // Removing the link must drop the link only; the target's tree stays.
    QVERIFY(RemovalGuard::removeRecursively(link));
    // Both checks are needed: QFileInfo::exists follows links and reports false for a dangling
    // one, while isSymLink catches a link that is still there.
    QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    QVERIFY(QFile::exists(target + QStringLiteral("/G/game.exe")));

    // Also when the path is written with a trailing separator.
    QVERIFY(QFile::link(target, link));
    // With a trailing "/" the path would resolve through the link to the target, yet only the link
    // may go.
    QVERIFY(RemovalGuard::removeRecursively(link + QLatin1Char('/')));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(target + QStringLiteral("/G/game.exe")));
}

void tst_RemovalGuard::linksInsideTheTreeAreNotFollowed()
{
    const QString dir = fresh(QStringLiteral("inner"));
    const QString tree = dir + QStringLiteral("/tree");
    const QString outside = dir + QStringLiteral("/outside");
    QVERIFY(write(outside + QStringLiteral("/keep.txt")));
    QVERIFY(write(tree + QStringLiteral("/a/file.txt")));
    // Four links inside the tree: to a folder outside, to a file outside, back to the tree itself,
    // and to nothing.
    QVERIFY(QFile::link(outside, tree + QStringLiteral("/a/to-outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), tree + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(tree, tree + QStringLiteral("/a/loop")));
    QVERIFY(QFile::link(dir + QStringLiteral("/nowhere"), tree + QStringLiteral("/dangling")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({tree, outside}));

    // The links are removed as entries, not followed, so the loop does not recurse and the outside
    // folder keeps its file.
    QVERIFY(RemovalGuard::removeRecursively(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

void tst_RemovalGuard::hiddenEntriesGoWithTheTree()
{
    const QString tree = fresh(QStringLiteral("hidden")) + QStringLiteral("/tree");
    QVERIFY(write(tree + QStringLiteral("/.hidden")));
    QVERIFY(write(tree + QStringLiteral("/.cache/.deep")));
    // A file with only owner-read permission still goes along with the tree.
    QVERIFY(write(tree + QStringLiteral("/read-only")));
    QVERIFY(QFile::setPermissions(tree + QStringLiteral("/read-only"), QFile::ReadOwner));
    QRV_REQUIRE_IN_SANDBOX(QStringList({tree}));
    QVERIFY(RemovalGuard::removeRecursively(tree));
    QVERIFY(!QFileInfo::exists(tree));
}

// Each row names a sandbox folder that the guard must treat as a root, the home or one of the
// system's places, directly or through a link above it.
void tst_RemovalGuard::refusalLeavesEverythingAndIsLogged_data()
{
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QString>("relative");
    // Each row pairs the hook to set with a path under the test folder; an empty relative path
    // means the test folder itself.
    QTest::newRow("stand-in root") << "root"
                                   << "";
    QTest::newRow("stand-in home") << "home"
                                   << "fakehome";
    // The test folder lies above the home set by the hook.
    QTest::newRow("above the stand-in home") << "home"
                                             << "";
    // via-link points at the test folder, so via-link/fakehome reaches the hooked home through a
    // link.
    QTest::newRow("stand-in home through a link") << "home"
                                                  << "via-link/fakehome";
    // A relative path, refused for being relative; the working directory is set to the sandbox in
    // case it were resolved.
    QTest::newRow("relative") << ""
                              << "../guard";
    QTest::newRow("inside a stand-in system folder") << "system"
                                                     << "fakeusr/share/doc/bash";
    QTest::newRow("inside a stand-in system folder, through a link")
        << "system"
        << "via-link/fakeusr/share/doc/bash";
    QTest::newRow("stand-in shared root through a link") << "shared"
                                                         << "via-link/fakeopt";
    QTest::newRow("stand-in profile through a link") << "profiles"
                                                     << "via-link/fakeusers/bob";
    QTest::newRow("inside a stand-in profile") << "profiles"
                                               << "fakeusers/bob/Games";
    QTest::newRow("inside a stand-in profile through a link") << "profiles"
                                                              << "via-link/fakeusers/bob/Games";
}

void tst_RemovalGuard::refusalLeavesEverythingAndIsLogged()
{
    QFETCH(QString, hook);
    QFETCH(QString, relative);
    const QString dir = fresh(QStringLiteral("refused"));
    // Files spread under every place a hook can name; each one must survive every row.
    const QStringList kept = {"fakehome/Desktop/keep.txt", "fakeusr/share/doc/bash/README",
                              "fakeopt/other/other.exe", "fakeusers/bob/notes.txt",
                              "fakeusers/bob/Games/G/save.dat"};
    for (const QString &file : kept)
        QVERIFY(write(dir + QLatin1Char('/') + file));
    // via-link points at the test folder itself, so via-link/X reaches the same folder as X.
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/via-link")));
    // Only one place is hooked per row; the empty hook sets nothing.
    if (hook == QLatin1String("root"))
        RemovalGuard::setTestRoots({dir});
    else if (hook == QLatin1String("home"))
        RemovalGuard::setTestHome(dir + QStringLiteral("/fakehome"));
    else if (hook == QLatin1String("system"))
        RemovalGuard::setTestSystemFolders({dir + QStringLiteral("/fakeusr")});
    else if (hook == QLatin1String("shared"))
        RemovalGuard::setTestSharedRoots({dir + QStringLiteral("/fakeopt")});
    else if (hook == QLatin1String("profiles"))
        RemovalGuard::setTestProfilesFolders({dir + QStringLiteral("/fakeusers")});

    // A path beginning with ".." stays relative, an empty one means the test folder, and anything
    // else is joined under it.
    const QString path = relative.startsWith(QLatin1String(".."))
        ? relative
        : (relative.isEmpty() ? dir : dir + QLatin1Char('/') + relative);
    // Only an absolute path can be checked against the sandbox before the removal.
    if (QDir::isAbsolutePath(path))
        QRV_REQUIRE_IN_SANDBOX(QStringList({path}));
    // A relative path would resolve against the working directory; make that the sandbox too.
    QVERIFY(QDir::setCurrent(dir));

    LogCapture log;
    // Both removal entry points must refuse; the installation given to removeGameFolder lies
    // elsewhere, so the installation rule does not decide the refusal.
    QVERIFY(!RemovalGuard::removeRecursively(path));
    QVERIFY(!RemovalGuard::removeGameFolder(path, dir + QStringLiteral("/elsewhere")));
    for (const QString &file : kept)
        QVERIFY2(QFile::exists(dir + QLatin1Char('/') + file), qPrintable(file));
    // The link itself is kept, not only what it points at.
    QVERIFY(QFileInfo(dir + QStringLiteral("/via-link")).isSymLink());
    const QString line = log.messages().join(QLatin1Char('\n'));
    // The log must hold the refusal marker and the path exactly as given, in quotes.
    QVERIFY2(line.contains(QStringLiteral("Removal refused:"))
                 && line.contains(QLatin1Char('"') + path + QLatin1Char('"')),
             qPrintable(line));
    // Restores the working directory so later tests resolve relative paths against the sandbox
    // root.
    QVERIFY(QDir::setCurrent(TestSandbox::current().root()));
}

// Inside the profiles folder, the current user's own profile is the user's to remove from,
// whichever spelling names it or the profiles folder; another user's stays.
void tst_RemovalGuard::ownProfileContentsGo_data()
{
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QString>("home");
    // Each row spells the profiles folder or the home either directly or through via-link.
    QTest::newRow("as given") << "users"
                              << "users/ann";
    QTest::newRow("home through a link") << "users"
                                         << "via-link/users/ann";
    QTest::newRow("profiles folder through a link") << "via-link/users"
                                                    << "users/ann";
}

void tst_RemovalGuard::ownProfileContentsGo()
{
    QFETCH(QString, profiles);
    QFETCH(QString, home);
    const QString dir = fresh(QStringLiteral("profiles"));
    QVERIFY(write(dir + QStringLiteral("/users/ann/Games/G/game.exe")));
    QVERIFY(write(dir + QStringLiteral("/users/bob/Games/G/game.exe")));
    // via-link points at the test folder, so both spellings reach the same profiles.
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/via-link")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir + QStringLiteral("/users")}));
    RemovalGuard::setTestProfilesFolders({dir + QLatin1Char('/') + profiles});
    RemovalGuard::setTestHome(dir + QLatin1Char('/') + home);

    LogCapture log;
    // The own profile's game folder may be removed whichever spelling the hooks use.
    QVERIFY(RemovalGuard::removeRecursively(dir + QStringLiteral("/users/ann/Games/G")));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/users/ann/Games/G")));
    // Another user's folder is refused, and so is the same folder reached through the link.
    QVERIFY(!RemovalGuard::removeRecursively(dir + QStringLiteral("/users/bob/Games/G")));
    QVERIFY(!RemovalGuard::removeGameFolder(dir + QStringLiteral("/via-link/users/bob/Games"),
                                            dir + QStringLiteral("/users/ann/Quorvane")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/users/bob/Games/G/game.exe")));
    // One message for each of the two refused calls on the other profile.
    QCOMPARE(log.messages().filter(QStringLiteral("inside another user's profile")).size(), 2);
}

// A game folder that holds the installation, reached as given, by dots or through a link.
void tst_RemovalGuard::gameFolderHoldingTheInstallation_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<bool>("refused");
    // The first four rows name the installation or a folder above it; the last two lie inside or
    // beside it.
    QTest::newRow("the installation") << "Games/Quorvane" << true;
    QTest::newRow("by dots") << "Games/Quorvane/.." << true;
    QTest::newRow("through a link") << "via-link/Games" << true;
    QTest::newRow("installation through a link") << "via-link/Games/Quorvane/" << true;
    QTest::newRow("inside the installation") << "Games/Quorvane/games/ember" << false;
    QTest::newRow("beside it") << "Games/Ember" << false;
}

void tst_RemovalGuard::gameFolderHoldingTheInstallation()
{
    QFETCH(QString, game);
    QFETCH(bool, refused);
    const QString dir = fresh(QStringLiteral("game"));
    const QString installDir = dir + QStringLiteral("/Games/Quorvane");
    QVERIFY(write(installDir + QStringLiteral("/games/ember/ember.exe")));
    QVERIFY(write(dir + QStringLiteral("/Games/Ember/ember.exe")));
    QVERIFY(write(dir + QStringLiteral("/Games/Other/other.exe")));
    // via-link points at the test folder, so via-link/Games is the folder that holds the
    // installation.
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/via-link")));
    const QString path = dir + QLatin1Char('/') + game;
    QRV_REQUIRE_IN_SANDBOX(QStringList({path, installDir}));

    // removeGameFolder returns false exactly when the row expects a refusal.
    QCOMPARE(!RemovalGuard::removeGameFolder(path, installDir), refused);
    // Games/Other is never the target, so it survives every row, including removal of a sibling.
    QVERIFY(QFile::exists(dir + QStringLiteral("/Games/Other/other.exe")));
    // A refused path is kept; an allowed one is gone.
    QCOMPARE(QFileInfo::exists(path), refused);
    if (refused)
        QVERIFY(QFile::exists(installDir + QStringLiteral("/games/ember/ember.exe")));
}

void tst_RemovalGuard::missingPathAndFileAreLeftAlone()
{
    const QString dir = fresh(QStringLiteral("missing"));
    QVERIFY(write(dir + QStringLiteral("/file.txt")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    // A path that does not exist counts as removed.
    QVERIFY(RemovalGuard::removeRecursively(dir + QStringLiteral("/not-there")));
    // A file is reported as success but left in place: removeRecursively only removes folders.
    QVERIFY(RemovalGuard::removeRecursively(dir + QStringLiteral("/file.txt")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/file.txt")));
}

// A folder the removal may not open (shown by another user's process: root may open anything)
// is neither removed nor reported as removed.
void tst_RemovalGuard::folderItMayNotOpenIsNoSuccess()
{
    const QString dir = fresh(QStringLiteral("unopenable"));
    const QString tree = dir + QStringLiteral("/tree");
    QVERIFY(write(tree + QStringLiteral("/a/f.txt")));
    QRV_REQUIRE_IN_SANDBOX(QStringList({dir}));
    const QByteArray a = QFile::encodeName(tree + QStringLiteral("/a"));
    // "a" gets no permissions, so only root could open it.
    QCOMPARE(::chmod(a.constData(), 0), 0);
    // The other user may pass through the sandbox to the tree, and no further than "a".
    const QByteArray root = QFile::encodeName(TestSandbox::current().path(QString()));
    struct stat rootStatus;
    QCOMPARE(::stat(root.constData(), &rootStatus), 0);
    QCOMPARE(::chmod(root.constData(), 0711), 0);
    bool ran = false;
    // The lambda runs in the other user's process, and its answer comes back as bytes; ran reports
    // whether it ran at all.
    const QByteArray answer = runAsOtherUser(
        [&] {
            return QByteArray(RemovalGuard::removeRecursively(tree + QStringLiteral("/a"))
                                  ? "removed"
                                  : "not removed");
        },
        &ran);
    ::chmod(root.constData(), rootStatus.st_mode & 07777);
    ::chmod(a.constData(), 0755);
    // Without a run in another user's process, the answer would show nothing.
    QVERIFY(ran);
    // The folder that could not be opened must be reported as not removed, and its file must
    // remain.
    QCOMPARE(answer, QByteArray("not removed"));
    QVERIFY(QFile::exists(tree + QStringLiteral("/a/f.txt")));
}

QRV_TEST_MAIN(tst_RemovalGuard)
#include "tst_removalguard.moc"
