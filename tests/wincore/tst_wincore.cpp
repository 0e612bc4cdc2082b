// The Windows file code's core (platform/winfiles.h) run on real files, without Qt: every row
// builds a small tree of its own in the sandbox, acts through the core and checks the tree it
// leaves. What the system cannot show (Wine makes no reparse points, for one) stays a row, skipped
// with what the system answered.
//
// Usage: tst_wincore <sandbox folder> [<Unix path of a folder that no drive letter reaches>]
// Exit status 0 when no row failed.

#define NOMINMAX
// Winsock before windows.h, and the AF_UNIX address after it.
#include <winsock2.h>

#include <afunix.h>

#include "walkrows.h"
#include "winfiles.h"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using WinFiles::Failure;
using WinFiles::Kind;

// --- Output ---------------------------------------------------------------------------------

std::string narrow(const std::wstring &text)
{
    // Empty text returns at once, so the size query never runs with a zero length.
    if (text.empty())
        return std::string();
    // The first call, with no output buffer, asks for the UTF-8 byte count, and the second writes
    // exactly that many bytes. Because an explicit input length is passed, no terminator is
    // counted or written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

// The names match the enumerators so failure messages read like the code, e.g. "opened as File,
// not Folder".
std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
        return "Missing";
    case Kind::Folder:
        return "Folder";
    case Kind::Link:
        return "Link";
    case Kind::File:
        return "File";
    case Kind::Failed:
        // Kind::Failed breaks out to the shared return, so any value outside the listed
        // enumerators is also named "Failed".
        break;
    }
    return "Failed";
}

std::string failureName(Failure failure)
{
    switch (failure) {
    case Failure::AccessDenied:
        return "AccessDenied";
    case Failure::NotEmpty:
        return "NotEmpty";
    case Failure::OutOfHandles:
        // OutOfHandles breaks out to the shared return, so any value outside the listed
        // enumerators is also named "OutOfHandles".
        break;
    }
    return "OutOfHandles";
}

// Writes eight zero-padded hex digits, e.g. 255 becomes "0x000000ff". The 16 bytes hold the widest
// 32-bit result and its NUL.
std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", value);
    return text;
}

// Gives the system's text for an error with its number in parentheses, e.g. the text for 5
// followed by " (5)", so the reader of a failed row sees both.
std::string message(DWORD error)
{
    return narrow(WinFiles::systemMessage(error)) + " (" + std::to_string(error) + ")";
}

// --- The rows -------------------------------------------------------------------------------

class Row
{
public:
    // main() sets this before the row runs, as a numbered folder under the sandbox, so rows never
    // share files.
    std::wstring dir; // the row's own folder in the sandbox

    // A failed check is recorded rather than stopping the row, so one row reports all of its
    // failures together.
    void check(bool ok, const std::string &what)
    {
        if (!ok)
            m_failures.push_back(what);
    }
    // Only the last reason is kept. The summary tests failed() first, so a row that skipped after
    // a failed check still counts as failed.
    void skip(const std::string &reason) { m_skipped = reason; }
    void note(const std::string &text) { m_notes.push_back(text); }

    bool skipped() const { return !m_skipped.empty(); }
    bool failed() const { return !m_failures.empty(); }
    const std::string &skipReason() const { return m_skipped; }
    const std::vector<std::string> &failures() const { return m_failures; }
    const std::vector<std::string> &notes() const { return m_notes; }

private:
    // Failure texts in the order the checks ran; an empty vector means the row passed or was
    // skipped.
    std::vector<std::string> m_failures;
    std::vector<std::string> m_notes;
    std::string m_skipped;
};

struct RowDefinition
{
    std::string name;
    std::function<void(Row &)> run;
};

// A function-local static, so the vector exists before the first add function runs and its order,
// the order of registration, is the run order.
std::vector<RowDefinition> &rows()
{
    static std::vector<RowDefinition> all;
    return all;
}

// The row is only stored here; it runs later from main() with its own folder set.
void addRow(const std::string &name, std::function<void(Row &)> run)
{
    rows().push_back({name, std::move(run)});
}

// Set from the first argument before any row is registered or run. Every row folder and capability
// probe is made under it.
std::wstring g_sandbox;
std::wstring g_outsideUnix; // a folder outside every drive letter, by its Unix path

// --- Files, built and looked at without the core -------------------------------------------

std::wstring join(const std::wstring &folder, const std::wstring &name)
{
    // A plain backslash join with no normalisation. The rows rely on it to build names the core
    // must refuse, such as one with a colon or a second backslash.
    return folder + L"\\" + name;
}

std::wstring longForm(const std::wstring &path)
{
    // Every direct Win32 call in these helpers passes its path through the core's extended form,
    // so the helpers and the core get a path in the same form, also past 260 characters.
    return WinFiles::extendedPath(path);
}

// The path text the core composes for its observer: "/" between the names.
std::wstring slashed(std::wstring path)
{
    // Expected failure and checkpoint paths are built through this, so they compare equal to the
    // text the observer receives.
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

bool makeFolder(const std::wstring &path, DWORD attributes = 0)
{
    // A folder that already exists counts as made, so builders may call this twice. Any attributes
    // are then set, also on a folder that was already there; zero leaves them as they are.
    if (!CreateDirectoryW(longForm(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    return !attributes || SetFileAttributesW(longForm(path).c_str(), attributes);
}

bool writeFile(const std::wstring &path, const std::string &content, DWORD attributes = 0)
{
    // CREATE_ALWAYS truncates any file already at the name, and no sharing is granted while it is
    // written.
    WinFiles::Handle file(CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    // WriteFile is skipped for empty content, which leaves an empty file.
    if (!content.empty()
        && !WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr))
        return false;
    // The handle is closed before attributes are set, so a read-only attribute is applied to a
    // finished file.
    file.reset();
    return !attributes || SetFileAttributesW(longForm(path).c_str(), attributes);
}

std::string readFile(const std::wstring &path)
{
    // All sharing is granted so files that rows hold open or have marked for deletion can still be
    // read.
    WinFiles::Handle file(CreateFileW(longForm(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return "<cannot be read>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    // Reads 4 KiB pieces until ReadFile fails or answers zero bytes at the end of the file.
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return content;
}

bool writeTo(HANDLE handle, const std::string &content)
{
    DWORD written = 0;
    // True only when every byte was written, so a short write counts as a failure.
    return WriteFile(handle, content.data(), DWORD(content.size()), &written, nullptr)
        && written == content.size();
}

DWORD attributesOf(const std::wstring &path)
{
    return GetFileAttributesW(longForm(path).c_str());
}

bool exists(const std::wstring &path)
{
    // INVALID_FILE_ATTRIBUTES stands for any failure, so a name that cannot be queried counts as
    // absent.
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool isFolderAt(const std::wstring &path)
{
    const DWORD attributes = attributesOf(path);
    // A name that cannot be queried is not a folder, even though the all-ones value has the
    // directory bit set.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Lists without the core, so the core's own listing is checked against an independent one.
std::vector<std::wstring> namesIn(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    // A folder that cannot be listed gives an empty list, the same as an empty folder.
    const HANDLE find = FindFirstFileW(longForm(join(folder, L"*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Names are sorted so two listings, and so two snapshots, compare equal whatever order the
    // system enumerates in.
    std::sort(names.begin(), names.end());
    return names;
}

// Everything below `folder`, reparse points not entered: one line per entry with its kind and,
// for a file, its content; to see that a row left a tree as it was.
std::vector<std::wstring> snapshot(const std::wstring &folder, const std::wstring &prefix = L"")
{
    std::vector<std::wstring> lines;
    for (const std::wstring &name : namesIn(folder)) {
        const std::wstring path = join(folder, name);
        const DWORD attributes = attributesOf(path);
        std::wstring line = prefix + name;
        // Reparse points are recorded by name only and not entered, so a link inside the tree does
        // not pull its target's entries into the snapshot.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            lines.push_back(line + L" (reparse point)");
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back(line + L"/");
            const std::vector<std::wstring> below = snapshot(path, line + L"/");
            lines.insert(lines.end(), below.begin(), below.end());
        } else {
            const std::string content = readFile(path);
            // Content is widened byte by byte, which is exact for the ASCII the rows write.
            lines.push_back(line + L" = " + std::wstring(content.begin(), content.end()));
        }
    }
    return lines;
}

// A chain of `depth` folders named `name` below `top`, each made relative to the one above.
bool makeChain(const std::wstring &top, int depth, const std::wstring &name)
{
    // Each level is created with NtCreateFile relative to the handle of the level above, so the
    // full path is never spelled out. This builds chains deeper than any path limit.
    WinFiles::Handle folder(CreateFileW(longForm(top).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    // If the top cannot be opened the loop never runs and the function answers false.
    for (int i = 0; i < depth && folder; ++i) {
        UNICODE_STRING objectName;
        // UNICODE_STRING lengths are in bytes, not characters: a one-character name has Length 2.
        objectName.Length = USHORT(name.size() * sizeof(WCHAR));
        objectName.MaximumLength = objectName.Length;
        objectName.Buffer = const_cast<PWSTR>(name.c_str());
        OBJECT_ATTRIBUTES attributes;
        // The root directory in the object attributes is the level just made, so the name is
        // resolved below it.
        InitializeObjectAttributes(&attributes, &objectName, 0, folder.get(), nullptr);
        IO_STATUS_BLOCK io;
        HANDLE next = nullptr;
        const NTSTATUS status = NtCreateFile(
            &next, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, &attributes, &io, nullptr, 0,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
            FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
        if (!NT_SUCCESS(status))
            return false;
        // The new level's handle replaces the one above it in the holder, so the next iteration
        // creates one level deeper.
        folder.reset(next);
    }
    return bool(folder);
}

bool isWine()
{
    // Wine's ntdll exports wine_get_version and the Windows ntdll does not, so the lookup tells
    // the two apart without a version check.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// --- Links and other reparse points, where the system can make them --------------------------

struct Capability
{
    bool available = false;
    std::string reason; // why not
};

bool reparseTagAt(const std::wstring &path, DWORD *tag)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens the name itself, not what it leads to, and
    // FILE_FLAG_BACKUP_SEMANTICS lets the same open reach a folder.
    WinFiles::Handle handle(
        CreateFileW(longForm(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO info;
    // Answers false when the name cannot be opened or carries no reparse point, and leaves *tag as
    // it was.
    if (!handle
        || !GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)
        || !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    *tag = info.ReparseTag;
    return true;
}

// A symbolic link at `link` to `target`; empty when made, else what the system answered.
std::string makeSymlink(const std::wstring &link, const std::wstring &target, bool folder)
{
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0)
        | 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // The link text is passed as given and is not put in the extended form; only the link's own
    // name is.
    if (!CreateSymbolicLinkW(longForm(link).c_str(), target.c_str(), flags))
        return "CreateSymbolicLinkW failed: " + message(GetLastError());
    DWORD tag = 0;
    // Success is confirmed by reading the tag back, because the call can answer TRUE while no
    // symbolic link exists at the name.
    if (!reparseTagAt(link, &tag) || tag != IO_REPARSE_TAG_SYMLINK)
        return "CreateSymbolicLinkW answered TRUE but no symbolic link is there";
    return std::string();
}

bool setReparsePoint(const std::wstring &path, const void *data, DWORD size, std::string *reason)
{
    // The name is opened for writing without following it, and FSCTL_SET_REPARSE_POINT puts the
    // buffer on that entry.
    WinFiles::Handle handle(
        CreateFileW(longForm(path).c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    if (!handle
        || !DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, const_cast<void *>(data), size,
                            nullptr, 0, &returned, nullptr)) {
        *reason = "FSCTL_SET_REPARSE_POINT failed: " + message(GetLastError());
        return false;
    }
    return true;
}

// A junction at `link` (made here as an empty folder) to the folder `target`.
std::string makeJunction(const std::wstring &link, const std::wstring &target)
{
    if (!makeFolder(link))
        return "the folder for the junction cannot be made";
    // The mount point reparse buffer: tag, data length, reserved; then the substitute and print
    // names' offsets and lengths, and the names, each ended by a NUL.
    const std::wstring substitute = L"\\??\\" + target;
    std::vector<char> buffer(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t));
    auto *header = reinterpret_cast<DWORD *>(buffer.data());
    auto *words = reinterpret_cast<WORD *>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    // The data length excludes the 8-byte header: 28 for the 36-byte example.
    words[2] = WORD(buffer.size() - 8);
    words[4] = 0;
    // The substitute name sits at offset 0 and its byte length leaves out the NUL, 16 in the
    // example.
    words[5] = WORD(substitute.size() * sizeof(wchar_t));
    // The print name starts just after the substitute's NUL, 18 in the example, and its length of
    // zero makes it empty.
    words[6] = WORD((substitute.size() + 1) * sizeof(wchar_t));
    words[7] = 0;
    // Only the substitute and its NUL are copied. The print name's NUL is the zero the vector was
    // filled with.
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::string reason;
    if (!setReparsePoint(link, buffer.data(), DWORD(buffer.size()), &reason))
        return reason;
    DWORD tag = 0;
    // The tag is read back because the control code can answer success while no junction exists.
    if (!reparseTagAt(link, &tag) || tag != IO_REPARSE_TAG_MOUNT_POINT)
        return "FSCTL_SET_REPARSE_POINT answered TRUE but no junction is there";
    return std::string();
}

// A reparse point of a tag that is no name surrogate (a third party's, with its GUID) on the
// empty folder or the file at `path`.
std::string makeOtherReparsePoint(const std::wstring &path)
{
    const DWORD otherTag = 0x00000142; // neither Microsoft's nor a name surrogate
    // The buffer is the header plus 4 data bytes, left zero, so its size matches
    // ReparseDataLength.
    std::vector<char> buffer(REPARSE_GUID_DATA_BUFFER_HEADER_SIZE + 4);
    auto *data = reinterpret_cast<REPARSE_GUID_DATA_BUFFER *>(buffer.data());
    data->ReparseTag = otherTag;
    data->ReparseDataLength = 4;
    data->ReparseGuid
        = {0x6b1b2f4e, 0x2c1a, 0x4c8e, {0x9a, 0x44, 0x11, 0x52, 0x7d, 0x03, 0x8e, 0xa1}};
    std::string reason;
    if (!setReparsePoint(path, buffer.data(), DWORD(buffer.size()), &reason))
        return reason;
    DWORD tag = 0;
    // The tag is read back, so the row is skipped when the file system takes the call but keeps no
    // such reparse point.
    if (!reparseTagAt(path, &tag) || tag != otherTag)
        return "FSCTL_SET_REPARSE_POINT answered TRUE but the reparse point is not there";
    return std::string();
}

// An AF_UNIX socket file bound at `path`; the socket stays open until the program ends.
std::string makeUnixSocket(const std::wstring &path)
{
    static bool started = false;
    // Winsock is started at most once in the run; the static flag remembers it for later sockets.
    if (!started) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return "WSAStartup failed";
        started = true;
    }
    const SOCKET socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET)
        return "socket(AF_UNIX) failed: Winsock error " + std::to_string(WSAGetLastError());
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string name = narrow(path);
    // sun_path must hold the UTF-8 path and its NUL; a path that would not fit is refused rather
    // than cut.
    if (name.size() >= sizeof address.sun_path)
        return "the socket's path is too long";
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return "bind failed: Winsock error " + std::to_string(WSAGetLastError());
    DWORD tag = 0;
    // A socket bound on a file system that makes such files shows as an entry with the AF_UNIX
    // reparse tag. Anything else means the capability is missing here.
    if (!reparseTagAt(path, &tag) || tag != IO_REPARSE_TAG_AF_UNIX)
        return "the bound socket is no AF_UNIX reparse point";
    return std::string();
}

// Whether the system makes each kind of link here, tried once in a folder of its own.
const Capability &capability(const std::string &which)
{
    // Answers are kept by name for the whole run, so each probe runs once and every row that needs
    // it sees the same answer.
    static std::map<std::string, Capability> known;
    auto found = known.find(which);
    if (found != known.end())
        return found->second;
    // Each probe gets its own folder in the sandbox, e.g. probe-junction, apart from every row
    // folder.
    const std::wstring probe
        = join(g_sandbox, L"probe-" + std::wstring(which.begin(), which.end()));
    makeFolder(probe);
    makeFolder(join(probe, L"target"));
    std::string reason;
    if (which == "symlink")
        reason = makeSymlink(join(probe, L"link"), join(probe, L"target"), true);
    else if (which == "junction")
        reason = makeJunction(join(probe, L"link"), join(probe, L"target"));
    else if (which == "other")
        reason = makeOtherReparsePoint(join(probe, L"target"));
    else if (which == "socket")
        reason = makeUnixSocket(join(probe, L"socket"));
    Capability result;
    result.available = reason.empty();
    result.reason = reason;
    return known[which] = result;
}

bool need(Row &row, const std::string &which)
{
    const Capability &made = capability(which);
    // On a missing capability the row is marked skipped with the probe's own reason, and callers
    // return at once on false.
    if (!made.available)
        row.skip(made.reason);
    return made.available;
}

// --- Observing a removal --------------------------------------------------------------------

struct Recorder
{
    // The core composes the paths it reports from this text, so rows build their expected paths
    // with slashed() too.
    std::wstring top; // the path text of the folder the call acts on, "/" separators
    // Every failure the core reports, in the order it reported them.
    std::vector<std::pair<std::wstring, Failure>> failures;
    // Each path the walk reported a checkpoint for, repeats included, so entries into one folder
    // can be counted.
    std::vector<std::wstring> checkpoints;
    // An optional row hook, run after each checkpoint is recorded. Rows use it to swap names or
    // release handles between the core's steps.
    std::function<void(const std::wstring &path)> onCheckpoint;
    std::function<void(const std::wstring &path)> onReopening;

    // The callbacks capture this, so the Recorder must outlive every use of the Observer it
    // returns.
    WinFiles::Observer observer()
    {
        WinFiles::Observer observer;
        observer.path = [this] {
            return top;
        };
        observer.failed = [this](const std::wstring &path, Failure failure) {
            failures.emplace_back(path, failure);
        };
        // A reopening is forwarded only when a row set the hook; otherwise it is ignored.
        observer.reopening = [this](const std::wstring &path) {
            if (onReopening)
                onReopening(path);
        };
        observer.checkpoint = [this](const std::wstring &path) {
            checkpoints.push_back(path);
            if (onCheckpoint)
                onCheckpoint(path);
        };
        return observer;
    }

    int checkpointsAt(const std::wstring &path) const
    {
        // Counts exact matches only, so the path must be given in the slashed form the core
        // reports.
        return int(std::count(checkpoints.begin(), checkpoints.end(), path));
    }

    std::string failuresText() const
    {
        // Each failure becomes " path:Name" with its leading space. The text is " none" when there
        // are none, so a message reads "reported: none".
        std::string text;
        for (const auto &failure : failures)
            text += " " + narrow(failure.first) + ":" + failureName(failure.second);
        return text.empty() ? " none" : text;
    }
};

bool endsWith(const std::wstring &text, const std::wstring &end)
{
    // A length check comes first, so an end longer than the text answers false rather than
    // comparing out of range.
    return text.size() >= end.size()
        && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Removes the folder `path` as the uninstaller does: held, emptied, then itself.
bool removeFolder(const std::wstring &path, Recorder *recorder = nullptr)
{
    // Anything but a folder answers without acting: Missing counts as removed, and a file, a link
    // or a failure does not.
    WinFiles::Opened opened = WinFiles::open(path);
    if (opened.kind != Kind::Folder)
        return opened.kind == Kind::Missing;
    // With no recorder the observer stays default-made, with no callbacks set.
    WinFiles::Observer observer;
    if (recorder) {
        recorder->top = slashed(path);
        observer = recorder->observer();
    }
    // The contents go first, then the folder through its parent. removeSelf runs even when
    // emptying failed, and both must succeed for true.
    const bool emptied = WinFiles::removeContents(opened.self.get(), &observer);
    return WinFiles::removeSelf(opened.parent.get(), opened.name, opened.kind, &opened.self,
                                &observer)
        && emptied;
}

// --- Rows: what lies at a name ---------------------------------------------------------------

struct KindCase
{
    // Part of the row name, after "kind at a name: ".
    std::string name;
    // When a capability is named and missing, the row is skipped before anything is built.
    std::string needs; // a capability, or empty
    // Builds the case in the row's folder and gives the path to open.
    std::function<std::wstring(const std::wstring &dir)> build;
    // What WinFiles::open must answer for the path the builder gives.
    Kind expected;
};

void addKindRows()
{
    const std::vector<KindCase> cases = {
        {"nothing at the name", "", [](const std::wstring &dir) { return join(dir, L"none"); },
         Kind::Missing},
        {"a name below a missing folder", "",
         [](const std::wstring &dir) { return join(join(dir, L"gone"), L"x"); }, Kind::Missing},
        {"a name below a file", "",
         [](const std::wstring &dir) {
             // A name below a file must open as Missing, the same as a name below a missing
             // folder.
             writeFile(join(dir, L"file"), "f");
             return join(join(dir, L"file"), L"x");
         },
         Kind::Missing},
        {"a folder", "",
         [](const std::wstring &dir) {
             makeFolder(join(dir, L"folder"));
             writeFile(join(join(dir, L"folder"), L"inside"), "i");
             return join(dir, L"folder");
         },
         Kind::Folder},
        {"a read-only, hidden, system folder", "",
         [](const std::wstring &dir) {
             // All three attributes are set so the row shows that none of them stops the name from
             // opening as a Folder.
             makeFolder(join(dir, L"folder"),
                        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
             return join(dir, L"folder");
         },
         Kind::Folder},
        {"a file", "",
         [](const std::wstring &dir) {
             writeFile(join(dir, L"file"), "f");
             return join(dir, L"file");
         },
         Kind::File},
        {"a read-only file", "",
         [](const std::wstring &dir) {
             writeFile(join(dir, L"file"), "f", FILE_ATTRIBUTE_READONLY);
             return join(dir, L"file");
         },
         Kind::File},
        {"a file's second hard link", "",
         [](const std::wstring &dir) {
             writeFile(join(dir, L"file"), "f");
             // The second name of a file must open as a File like the first.
             CreateHardLinkW(longForm(join(dir, L"second")).c_str(),
                             longForm(join(dir, L"file")).c_str(), nullptr);
             return join(dir, L"second");
         },
         Kind::File},
        {"a folder above with a character no name may hold", "",
         [](const std::wstring &dir) { return join(join(dir, L"a<b"), L"x"); }, Kind::Failed},
        {"a name of a stream", "",
         [](const std::wstring &dir) {
             // A stream name on an existing file must be refused as Failed, not opened as the
             // file.
             writeFile(join(dir, L"file"), "f");
             return join(dir, L"file:stream");
         },
         Kind::Failed},
        {"a directory symbolic link", "symlink",
         [](const std::wstring &dir) {
             makeFolder(join(dir, L"target"));
             // Capability rows run this only after the probe showed such links can be made here.
             makeSymlink(join(dir, L"link"), join(dir, L"target"), true);
             return join(dir, L"link");
         },
         Kind::Link},
        {"a file symbolic link", "symlink",
         [](const std::wstring &dir) {
             writeFile(join(dir, L"target"), "t");
             makeSymlink(join(dir, L"link"), join(dir, L"target"), false);
             return join(dir, L"link");
         },
         Kind::Link},
        {"a junction", "junction",
         [](const std::wstring &dir) {
             makeFolder(join(dir, L"target"));
             makeJunction(join(dir, L"link"), join(dir, L"target"));
             return join(dir, L"link");
         },
         Kind::Link},
        {"a folder that is a reparse point of no name-surrogate tag", "other",
         [](const std::wstring &dir) {
             // A reparse point whose tag is no name surrogate must open as an ordinary Folder, not
             // a Link.
             makeFolder(join(dir, L"folder"));
             makeOtherReparsePoint(join(dir, L"folder"));
             return join(dir, L"folder");
         },
         Kind::Folder},
        {"an AF_UNIX socket", "socket",
         [](const std::wstring &dir) {
             // The bound socket must open as a File, although it carries a reparse point.
             makeUnixSocket(join(dir, L"socket"));
             return join(dir, L"socket");
         },
         Kind::File},
    };
    // Each case is copied into its row's lambda, because the local vector is gone by the time the
    // rows run.
    for (const KindCase &c : cases) {
        addRow("kind at a name: " + c.name, [c](Row &row) {
            // A missing capability skips before the builder runs, so nothing is made for the row.
            if (!c.needs.empty() && !need(row, c.needs))
                return;
            const std::wstring path = c.build(row.dir);
            // The snapshot is taken after building and before opening, so the final check shows
            // that open() alone changed nothing.
            const std::vector<std::wstring> before = snapshot(row.dir);
            WinFiles::Opened opened = WinFiles::open(path);
            row.check(opened.kind == c.expected,
                      "opened as " + kindName(opened.kind) + ", not " + kindName(c.expected));
            // A handle must be held only for a folder; for every other kind self stays empty.
            row.check(bool(opened.self) == (c.expected == Kind::Folder),
                      "a handle is held only for a folder");
            if (opened.self) {
                WinFiles::Listing listing;
                // The held folder handle must also be able to list, since the removal code lists
                // through it.
                row.check(WinFiles::list(opened.self.get(), &listing), "the held folder lists");
            }
            // Only an existing name is expected to come with its parent folder held.
            if (c.expected != Kind::Missing && c.expected != Kind::Failed)
                row.check(bool(opened.parent), "the folder above is held with it");
            // Assigning a default Opened releases every handle the open held before the tree is
            // compared again.
            opened = WinFiles::Opened();
            row.check(snapshot(row.dir) == before, "opening changed the tree");
        });
    }
}

// Names that are no one entry's: refused by every call, reported to no one, the tree untouched.
void addNameRows()
{
    // Each name would reach past one entry or would name none. The NUL case is given an explicit
    // length of 3, because a plain literal would stop at the NUL and give "a".
    const std::vector<std::pair<std::string, std::wstring>> names = {
        {"empty", L""},
        {"\".\"", L"."},
        {"\"..\"", L".."},
        {"with a backslash", L"a\\b"},
        {"with a slash", L"a/b"},
        {"with a colon (a stream)", L"b:s"},
        {"with a NUL", std::wstring(L"a\0b", 3)},
    };
    for (const auto &name : names) {
        addRow("a name that is no entry's is refused: " + name.first, [name](Row &row) {
            // The folder a with a file b in it, and a file b beside it, give a call that splits or
            // strips the name something real to act on.
            makeFolder(join(row.dir, L"a"));
            writeFile(join(join(row.dir, L"a"), L"b"), "b");
            writeFile(join(row.dir, L"b"), "b");
            const std::vector<std::wstring> before = snapshot(row.dir);
            // The row's folder itself is held, and every call below acts through that handle.
            WinFiles::Opened held = WinFiles::open(row.dir);
            Recorder recorder;
            recorder.top = slashed(row.dir);
            const WinFiles::Observer observer = recorder.observer();
            const HANDLE folder = held.self.get();
            // Each of the core's five per-name calls is tried, and each must refuse.
            row.check(WinFiles::openChild(folder, name.second).kind == Kind::Failed,
                      "openChild did not fail");
            row.check(!WinFiles::removeEntry(folder, name.second, &observer),
                      "removeEntry did not refuse");
            // NotRemoved is the only answer accepted; Removed would mean an entry that does not
            // exist counted as gone.
            row.check(WinFiles::removeFile(folder, name.second) == WinFiles::FileRemoval::NotRemoved,
                      "removeFile did not refuse");
            row.check(!WinFiles::identityAt(folder, name.second).valid, "identityAt answered");
            row.check(!WinFiles::linkLeadsToFolder(folder, name.second),
                      "linkLeadsToFolder answered");
            row.check(recorder.failures.empty(),
                      "reported to the observer:" + recorder.failuresText());
            held = WinFiles::Opened();
            // The tree must be exactly as before: no file named a\b or b was touched.
            row.check(snapshot(row.dir) == before, "the tree changed");
        });
    }
}

// --- Rows: listing and removing trees --------------------------------------------------------

void addListingRows()
{
    addRow("a listing longer than one buffer, then its folder emptied", [](Row &row) {
        const std::wstring folder = join(row.dir, L"many");
        makeFolder(folder);
        writeFile(join(row.dir, L"beside"), "stays");
        std::set<std::wstring> made;
        for (int i = 0; i < 500; ++i) {
            // Each name is its number, a hyphen and 240 'n's, 242 to 244 characters, so 500
            // entries cannot fit in one listing buffer.
            const std::wstring name = std::to_wstring(i) + L"-" + std::wstring(240, L'n');
            made.insert(name);
            writeFile(join(folder, name), "x");
        }
        WinFiles::Opened opened = WinFiles::open(folder);
        WinFiles::Listing listing;
        row.check(WinFiles::list(opened.self.get(), &listing), "the folder does not list");
        std::set<std::wstring> listed;
        for (std::size_t i = 0; i < listing.size(); ++i)
            listed.insert(listing.name(i));
        // Both the count and the distinct set are compared, so a listing that repeats or drops an
        // entry across buffer refills fails.
        row.check(listing.size() == made.size() && listed == made,
                  "listed " + std::to_string(listing.size()) + " entries, "
                      + std::to_string(listed.size()) + " distinct, of "
                      + std::to_string(made.size()));
        // The estimate for 500 entries is 500 * (72 + 486) / 65536 + 1 = 5 buffers.
        row.note(std::to_string(listing.size()) + " entries of 242 to 244 characters, about "
                 + std::to_string(listing.size() * (72 + 243 * 2) / (64 * 1024) + 1)
                 + " buffers of 64 KiB");
        Recorder recorder;
        recorder.top = slashed(folder);
        const WinFiles::Observer observer = recorder.observer();
        // Emptying uses the same held handle that listed, once the listing is done.
        row.check(WinFiles::removeContents(opened.self.get(), &observer), "not emptied");
        opened = WinFiles::Opened();
        row.check(isFolderAt(folder) && namesIn(folder).empty(), "the folder is not left empty");
        // The file beside the emptied folder must keep its content.
        row.check(readFile(join(row.dir, L"beside")) == "stays", "the file beside it changed");
        row.check(recorder.failures.empty(), "failures reported:" + recorder.failuresText());
    });

    addRow("hidden entries counted only when asked", [](Row &row) {
        writeFile(join(row.dir, L"hidden"), "h", FILE_ATTRIBUTE_HIDDEN);
        WinFiles::Opened opened = WinFiles::open(row.dir);
        // The second argument decides whether hidden entries count: with false the folder must
        // look empty, with true it must not.
        row.check(!WinFiles::hasEntries(opened.self.get(), false), "a hidden entry counted");
        row.check(WinFiles::hasEntries(opened.self.get(), true), "the hidden entry not counted");
    });

    addRow(
        "a tree with read-only files and folders removed whole through held handles", [](Row &row) {
            const std::wstring top = join(row.dir, L"top");
            const std::wstring sub = join(top, L"sub");
            const std::wstring outside = join(row.dir, L"outside");
            makeFolder(top);
            makeFolder(outside);
            writeFile(join(outside, L"keep"), "kept");
            writeFile(join(top, L"ro"), "r", FILE_ATTRIBUTE_READONLY);
            makeFolder(sub);
            makeFolder(join(sub, L"deep"));
            writeFile(join(join(sub, L"deep"), L"x"), "x",
                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            writeFile(join(sub, L"y"), "y", FILE_ATTRIBUTE_READONLY);
            // The folders deep and sub are made read-only, and sub also hidden, only after their
            // contents exist.
            SetFileAttributesW(longForm(join(sub, L"deep")).c_str(), FILE_ATTRIBUTE_READONLY);
            SetFileAttributesW(longForm(sub).c_str(),
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
            // A second name of a file outside: this name goes, the other keeps the file.
            CreateHardLinkW(longForm(join(top, L"hard")).c_str(),
                            longForm(join(outside, L"keep")).c_str(), nullptr);
            Recorder recorder;
            // No failure may be reported, although every file and two folders are read-only.
            row.check(removeFolder(top, &recorder), "not removed");
            row.check(!exists(top), "the tree is still there");
            // The hard link's other name lies outside the tree, so removing top\hard must leave
            // the file and its content there.
            row.check(readFile(join(outside, L"keep")) == "kept", "the file's other name lost it");
            row.check(recorder.failures.empty(), "failures reported:" + recorder.failuresText());
        });

    addRow("a read-only file with another name outside stays read-only, the walk reports it",
           [](Row &row) {
               const std::wstring top = join(row.dir, L"top");
               const std::wstring outside = join(row.dir, L"outside");
               makeFolder(top);
               makeFolder(outside);
               writeFile(join(outside, L"keep"), "kept", FILE_ATTRIBUTE_READONLY);
               // Without a hard link the row has nothing to show, so it is skipped with the
               // system's answer.
               if (!CreateHardLinkW(longForm(join(top, L"hard")).c_str(),
                                    longForm(join(outside, L"keep")).c_str(), nullptr)) {
                   row.skip("CreateHardLinkW: " + message(GetLastError()));
                   return;
               }
               Recorder recorder;
               // The removal runs before the probe, and the probe file lies beside top, not in it.
               const bool removed = removeFolder(top, &recorder);
               // Which disposal the file system takes, asked of a file of its own.
               WinFiles::Disposal taken = WinFiles::Disposal::None;
               writeFile(join(row.dir, L"probe"), "p");
               {
                   WinFiles::Handle probe(CreateFileW(
                       longForm(join(row.dir, L"probe")).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr));
                   // dispose reports in taken the disposal it used on the probe, which stands for
                   // the one used on the tree.
                   WinFiles::dispose(probe.get(), &taken);
               }
               // The attribute belongs to the file, not to one of its names, so clearing it to
               // delete top\hard would show at the name outside.
               row.check(attributesOf(join(outside, L"keep")) & FILE_ATTRIBUTE_READONLY,
                         "the file outside lost its read-only attribute");
               row.check(readFile(join(outside, L"keep")) == "kept", "the file outside changed");
               // With POSIX disposal the read-only name can go while the attribute is kept, so the
               // removal must succeed.
               if (taken == WinFiles::Disposal::Posix) {
                   row.note("POSIX disposal: the name went, the attribute untouched");
                   row.check(removed, "not removed:" + recorder.failuresText());
                   return;
               }
               // Without POSIX disposal the name cannot go while the attribute is kept, so the
               // removal must fail. The name stays, and the failures come file first, then its
               // folder as NotEmpty.
               row.check(!removed, "answered removed");
               row.check(exists(join(top, L"hard")), "the second name is gone");
               row.check(recorder.failuresText() == " " + narrow(slashed(join(top, L"hard")))
                             + ":AccessDenied " + narrow(slashed(top)) + ":NotEmpty",
                         "reported:" + recorder.failuresText());
           });

    addRow("a file another process holds without delete sharing for a moment goes once it lets go",
           [](Row &row) {
               const std::wstring top = join(row.dir, L"top");
               makeFolder(top);
               makeFolder(join(top, L"sub"));
               const std::wstring held = join(join(top, L"sub"), L"held");
               writeFile(held, "h");
               // Static because the thread procedure is a lambda with no captures, turned into a
               // function pointer, so it cannot capture the handle.
               static HANDLE blocker;
               // Only read sharing is granted, not delete sharing, so the file cannot be deleted
               // while this handle is open.
               blocker = CreateFileW(longForm(held).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
               Recorder recorder;
               WinFiles::Handle releaser;
               // Let go 20 ms after the walk holds the folder, just before it opens the file.
               recorder.onCheckpoint = [&](const std::wstring &path) {
                   // The thread starts once, at the checkpoint for sub; later checkpoints find
                   // releaser already set.
                   if (!endsWith(path, L"/sub") || releaser)
                       return;
                   releaser.reset(CreateThread(
                       nullptr, 0,
                       [](void *) -> DWORD {
                           // The 20 ms delay means the file is still held when the walk reaches
                           // it, so the row passes only if the removal ends after the close.
                           Sleep(20);
                           CloseHandle(blocker);
                           return 0;
                       },
                       nullptr, 0, nullptr));
               };
               const bool removed = removeFolder(top, &recorder);
               // The thread is joined before the checks, so the blocker is closed whatever the
               // result.
               if (releaser)
                   WaitForSingleObject(releaser.get(), INFINITE);
               row.check(removed, "not removed:" + recorder.failuresText());
               row.check(!exists(top), "the tree is still there");
           });

    addRow("the disposal with POSIX semantics refused, the classic one taken (read-only file)",
           [](Row &row) {
               const std::wstring file = join(row.dir, L"ro");
               writeFile(file, "r", FILE_ATTRIBUTE_READONLY);
               // DELETE alone: the attribute is cleared through a handle opened for it.
               WinFiles::Handle handle(
                   CreateFileW(longForm(file).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
               WinFiles::Disposal taken = WinFiles::Disposal::None;
               // dispose answers a Win32 error code and sets taken to the disposal it used.
               const DWORD error = WinFiles::dispose(handle.get(), &taken);
               handle.reset();
               row.check(error == ERROR_SUCCESS, "not disposed: " + message(error));
               row.check(!exists(file), "the file is still there");
               // Where POSIX semantics were taken the row is marked skipped after its checks,
               // because the classic path it is meant for was not reached. A failed check still
               // makes it fail.
               if (taken == WinFiles::Disposal::Posix)
                   row.skip("the system took POSIX semantics: the classic disposition is not "
                            "reached here");
               else
                   row.note("POSIX semantics refused, the classic disposition taken");
           });

    addRow("a read-only folder that is not empty stays read-only when its disposal fails",
           [](Row &row) {
               const std::wstring folder = join(row.dir, L"ro");
               makeFolder(folder);
               writeFile(join(folder, L"inside"), "i");
               SetFileAttributesW(longForm(folder).c_str(), FILE_ATTRIBUTE_READONLY);
               // Some file systems keep no read-only attribute on a folder; without it the row has
               // nothing to show.
               if (!(attributesOf(folder) & FILE_ATTRIBUTE_READONLY)) {
                   row.skip("the system keeps no read-only attribute on a folder "
                            "(SetFileAttributesW answers TRUE, the attribute is not there)");
                   return;
               }
               WinFiles::Handle handle(CreateFileW(
                   longForm(folder).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
               WinFiles::Disposal taken = WinFiles::Disposal::None;
               const DWORD error = WinFiles::dispose(handle.get(), &taken);
               handle.reset();
               // A non-empty folder must refuse disposal with ERROR_DIR_NOT_EMPTY in either
               // disposal.
               row.check(error == ERROR_DIR_NOT_EMPTY, "disposal answered " + message(error));
               // The read-only attribute must still be there after the failed disposal, and the
               // file inside must be unchanged.
               row.check(attributesOf(folder) & FILE_ATTRIBUTE_READONLY,
                         "the read-only attribute is gone");
               row.check(readFile(join(folder, L"inside")) == "i", "its file changed");
               row.note(taken == WinFiles::Disposal::Classic ? "classic disposition"
                                                             : "POSIX semantics");
           });
}

// Links inside a tree that goes: each goes as itself, what it leads to stays.
void addLinkInTreeRows()
{
    struct LinkCase
    {
        std::string name;
        std::string needs;
        // Puts a link named link in the folder given, leading into outside.
        std::function<void(const std::wstring &top, const std::wstring &outside)> plant;
    };
    const std::vector<LinkCase> cases = {
        {"a symbolic link to a folder", "symlink",
         [](const std::wstring &top, const std::wstring &outside) {
             makeSymlink(join(top, L"link"), outside, true);
         }},
        {"a symbolic link to a file", "symlink",
         [](const std::wstring &top, const std::wstring &outside) {
             makeSymlink(join(top, L"link"), join(outside, L"file"), false);
         }},
        {"a junction", "junction",
         [](const std::wstring &top, const std::wstring &outside) {
             makeJunction(join(top, L"link"), outside);
         }},
    };
    for (const LinkCase &c : cases) {
        addRow("in a removed tree, " + c.name + " goes as itself, its target stays", [c](Row &row) {
            if (!need(row, c.needs))
                return;
            const std::wstring top = join(row.dir, L"top");
            const std::wstring outside = join(row.dir, L"outside");
            makeFolder(top);
            makeFolder(join(top, L"sub"));
            writeFile(join(join(top, L"sub"), L"f"), "f");
            makeFolder(outside);
            writeFile(join(outside, L"file"), "target");
            makeFolder(join(outside, L"folder"));
            // The link is planted in top\sub, so the walk meets it inside a folder it entered
            // rather than at the top.
            c.plant(join(top, L"sub"), outside);
            // The snapshot covers outside, the link's target, and its check shows that nothing
            // there was emptied through the link.
            const std::vector<std::wstring> target = snapshot(outside);
            Recorder recorder;
            row.check(removeFolder(top, &recorder), "not removed");
            row.check(!exists(top), "the tree is still there");
            row.check(snapshot(outside) == target, "the link's target changed");
            row.check(recorder.failures.empty(), "failures reported:" + recorder.failuresText());
        });
    }
    // Unlike a link, a reparse point of another tag is a folder to empty and remove.
    addRow("in a removed tree, a folder that is a reparse point of another tag is emptied and goes",
           [](Row &row) {
               if (!need(row, "other"))
                   return;
               const std::wstring top = join(row.dir, L"top");
               makeFolder(top);
               makeFolder(join(top, L"other"));
               makeOtherReparsePoint(join(top, L"other"));
               // No recorder is given, so failures go unobserved; the row judges only the result
               // and the tree.
               row.check(removeFolder(top), "not removed");
               row.check(!exists(top), "the tree is still there");
           });
    addRow("in a removed tree, an AF_UNIX socket goes as a file", [](Row &row) {
        if (!need(row, "socket"))
            return;
        const std::wstring top = join(row.dir, L"top");
        makeFolder(top);
        makeUnixSocket(join(top, L"socket"));
        row.check(removeFolder(top), "not removed");
        row.check(!exists(top), "the tree is still there");
    });
}

// --- Rows: names swapped under the remover --------------------------------------------------

void addSwapRows()
{
    struct SwapCase
    {
        std::string name;
        std::string needs;
        // With no entry of its own the held folder is empty, so the walk may reach the swap before
        // it lists anything.
        bool heldEmpty; // the held folder has no entry of its own
        std::function<void(const std::wstring &at, const std::wstring &outside)> plant;
    };
    const std::vector<SwapCase> cases = {
        {"a folder with a file", "", false,
         [](const std::wstring &at, const std::wstring &) {
             makeFolder(at);
             writeFile(join(at, L"new"), "n");
         }},
        {"a file", "", false,
         [](const std::wstring &at, const std::wstring &) {
             writeFile(at, "n");
         }},
        {"a file, the held folder empty", "", true,
         [](const std::wstring &at, const std::wstring &) {
             writeFile(at, "n");
         }},
        {"a folder with a file, the held folder empty", "", true,
         [](const std::wstring &at, const std::wstring &) {
             makeFolder(at);
             writeFile(join(at, L"new"), "n");
         }},
        {"a link to a folder outside", "symlink", false,
         [](const std::wstring &at, const std::wstring &outside) {
             makeSymlink(at, outside, true);
         }},
    };
    for (const SwapCase &c : cases) {
        addRow("a held folder swapped (MoveFileExW) for " + c.name
                   + ": left where it went, what took its name taken as it is",
               [c](Row &row) {
                   if (!c.needs.empty() && !need(row, c.needs))
                       return;
                   const std::wstring top = join(row.dir, L"top");
                   const std::wstring a = join(top, L"a");
                   const std::wstring away = join(row.dir, L"away");
                   const std::wstring outside = join(row.dir, L"outside");
                   makeFolder(top);
                   makeFolder(a);
                   if (!c.heldEmpty)
                       writeFile(join(a, L"old"), "o");
                   writeFile(join(top, L"b"), "b");
                   makeFolder(outside);
                   writeFile(join(outside, L"file"), "target");
                   const std::vector<std::wstring> target = snapshot(outside);
                   Recorder recorder;
                   bool swapped = false;
                   DWORD moveError = ERROR_SUCCESS;
                   // When the walk checkpoints top/a, the folder is moved to away and something
                   // else is planted at its name, once. From then on the walk holds a folder that
                   // no longer lies at top\a.
                   recorder.onCheckpoint = [&](const std::wstring &path) {
                       if (swapped || !endsWith(path, L"/top/a"))
                           return;
                       swapped = true;
                       if (!MoveFileExW(longForm(a).c_str(), longForm(away).c_str(), 0))
                           moveError = GetLastError();
                       c.plant(a, outside);
                   };
                   const bool removed = removeFolder(top, &recorder);
                   row.check(removed, "not removed:" + recorder.failuresText());
                   // A failed move is checked here, so the row never passes without the swap
                   // having happened.
                   row.check(swapped && moveError == ERROR_SUCCESS,
                             "the folder was not swapped: " + message(moveError));
                   // top must go entirely: what took the name is removed as it is found.
                   row.check(!exists(top), "what took the name (or the tree) is still there");
                   // The held folder must be left at away; the walk does not follow it there.
                   row.check(isFolderAt(away), "the held folder did not stay where it went");
                   row.check(snapshot(outside) == target, "the link's target changed");
                   // How much of the moved-away folder was emptied is only noted, not judged.
                   row.note("the folder that went away holds "
                            + std::to_string(namesIn(away).size()) + " entries");
               });
    }

    addRow("removeSelf of a held folder whose name was swapped leaves both", [](Row &row) {
        const std::wstring c = join(row.dir, L"c");
        const std::wstring away = join(row.dir, L"away");
        makeFolder(c);
        WinFiles::Opened opened = WinFiles::open(c);
        // The held folder is renamed away and a new folder is made at its old name, while the
        // handle is still held.
        row.check(MoveFileExW(longForm(c).c_str(), longForm(away).c_str(), 0), "not moved");
        makeFolder(c);
        Recorder recorder;
        recorder.top = slashed(c);
        const WinFiles::Observer observer = recorder.observer();
        // removeSelf must see that the name no longer leads to the held folder and remove neither
        // one.
        row.check(!WinFiles::removeSelf(opened.parent.get(), opened.name, opened.kind, &opened.self,
                                        &observer),
                  "removeSelf answered true");
        opened = WinFiles::Opened();
        row.check(isFolderAt(c), "what took the name is gone");
        row.check(isFolderAt(away), "the held folder is gone from where it went");
    });

    addRow("removeSelf of a held folder still at its name removes it", [](Row &row) {
        const std::wstring c = join(row.dir, L"c");
        makeFolder(c, FILE_ATTRIBUTE_READONLY);
        WinFiles::Opened opened = WinFiles::open(c);
        row.check(WinFiles::removeSelf(opened.parent.get(), opened.name, opened.kind, &opened.self),
                  "removeSelf answered false");
        // On success removeSelf must also release the self holder it was given.
        row.check(!opened.self, "the held handle is not closed");
        opened = WinFiles::Opened();
        row.check(!exists(c), "the folder is still there");
    });

    addRow("a held folder whose name another process holds without delete sharing goes once it "
           "lets go",
           [](Row &row) {
               const std::wstring c = join(row.dir, L"c");
               makeFolder(c);
               // The blocker shares read and write but not delete, so the folder cannot be deleted
               // while it is open.
               WinFiles::Handle blocker(CreateFileW(
                   longForm(c).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
               row.check(bool(blocker), "the blocking handle did not open");
               WinFiles::Opened above = WinFiles::open(row.dir);
               WinFiles::Child child = WinFiles::openChild(above.self.get(), L"c");
               row.check(child.kind == Kind::Folder, "held as " + kindName(child.kind));
               // The blocker closes after the core holds the folder and before removeSelf, so
               // removeSelf finds nothing in its way.
               blocker.reset();
               row.check(WinFiles::removeSelf(above.self.get(), L"c", child.kind, &child.self),
                         "removeSelf answered false");
               row.check(!exists(c), "the folder is still there");
           });

    addRow("removeSelf of a file whose name now holds a folder leaves the folder", [](Row &row) {
        const std::wstring f = join(row.dir, L"f");
        writeFile(f, "f");
        WinFiles::Opened opened = WinFiles::open(f);
        row.check(opened.kind == Kind::File, "opened as " + kindName(opened.kind));
        // The file is deleted by name and a folder is made in its place after the core opened the
        // file.
        DeleteFileW(longForm(f).c_str());
        makeFolder(f);
        // For a file only the parent and name are held, so removeSelf must see that the name now
        // holds a folder and leave it.
        row.check(!WinFiles::removeSelf(opened.parent.get(), opened.name, opened.kind, &opened.self),
                  "removeSelf answered true");
        row.check(isFolderAt(f), "the folder is gone");
    });
}

// --- Rows: what the observer hears ----------------------------------------------------------

void addObserverRows()
{
    addRow("a file held open without delete sharing: AccessDenied, its folder NotEmpty and "
           "entered once, the rest goes",
           [](Row &row) {
               const std::wstring top = join(row.dir, L"top");
               const std::wstring busy = join(top, L"busy");
               makeFolder(top);
               makeFolder(busy);
               writeFile(join(busy, L"held"), "h");
               writeFile(join(busy, L"other"), "o");
               makeFolder(join(top, L"free"));
               writeFile(join(join(top, L"free"), L"x"), "x");
               // Held without delete sharing for the whole removal, and closed only after it.
               WinFiles::Handle blocker(CreateFileW(longForm(join(busy, L"held")).c_str(),
                                                    GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
               Recorder recorder;
               const bool removed = removeFolder(top, &recorder);
               blocker.reset();
               row.check(!removed, "answered removed");
               // Only busy\held may remain: busy\other and all of free must go.
               row.check(namesIn(top) == std::vector<std::wstring> {L"busy"}
                             && namesIn(busy) == std::vector<std::wstring> {L"held"},
                         "not only the held file left");
               const std::wstring busyText = slashed(busy);
               // Failures come innermost first: the held file, then busy as NotEmpty, then top as
               // NotEmpty.
               const std::vector<std::pair<std::wstring, Failure>> expected = {
                   {busyText + L"/held", Failure::AccessDenied},
                   {busyText, Failure::NotEmpty},
                   {slashed(top), Failure::NotEmpty},
               };
               row.check(recorder.failures == expected, "reported:" + recorder.failuresText());
               // busy is entered once, so a failure inside it does not make the walk enter it
               // again.
               row.check(recorder.checkpointsAt(busyText) == 1,
                         "entered " + std::to_string(recorder.checkpointsAt(busyText)) + " times");
           });

}

// --- Rows: the walk's policy, shared with the native suite (walkrows.h) ----------------------

struct WineBench
{
    Row &row;
    // Held by the bench, not the walk, so the rows in walkrows.h can set up entries that cannot be
    // deleted.
    std::vector<WinFiles::Handle> busy; // held without delete sharing until the removal ends
    // Raw handles, so the releasing thread can close them; they grant delete sharing, so a
    // deletion may wait on them.
    std::vector<HANDLE> pending; // held with delete sharing, let go 100 ms into the removal
    // Hooks keyed by slashed path, run when the walk checkpoints there, e.g. to move a folder as
    // it is entered.
    std::map<std::wstring, std::function<void()>> actions;
    // Counts by slashed path how often the walk checkpointed each folder.
    std::map<std::wstring, int> enteredCount;
    // Failures of every remove() so far, space-separated, with paths relative to the row's folder.
    std::string reported;

    // Maps a row-relative path written with '/' to a Windows path below the row's folder, e.g.
    // "a/b" to dir\a\b.
    std::wstring at(const std::string &path) const
    {
        std::wstring wide(path.begin(), path.end());
        std::replace(wide.begin(), wide.end(), L'/', L'\\');
        return join(row.dir, wide);
    }
    void folder(const std::string &path) { makeFolder(at(path)); }
    void file(const std::string &path) { writeFile(at(path), "f"); }
    bool move(const std::string &from, const std::string &to)
    {
        return MoveFileExW(longForm(at(from)).c_str(), longForm(at(to)).c_str(), 0);
    }
    void erase(const std::string &path) { DeleteFileW(longForm(at(path)).c_str()); }
    void busyFile(const std::string &path)
    {
        file(path);
        // Read and write sharing without delete sharing, so the file cannot go until remove()
        // clears busy.
        busy.emplace_back(CreateFileW(longForm(at(path)).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    }
    void pendingFile(const std::string &path)
    {
        file(path);
        pending.push_back(CreateFileW(longForm(at(path)).c_str(), GENERIC_READ, shareAll(),
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    }
    static DWORD shareAll() { return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE; }
    void at(const std::string &path, std::function<void()> action)
    {
        // A later hook set for the same path replaces the earlier one.
        actions[slashed(at(path))] = std::move(action);
    }
    // Calls the free function exists() on the mapped path, not this member.
    bool exists(const std::string &path) const { return ::exists(at(path)); }
    int entered(const std::string &path) const
    {
        const auto found = enteredCount.find(slashed(at(path)));
        return found == enteredCount.end() ? 0 : found->second;
    }
    std::string reports() const { return reported; }
    void check(bool ok, const std::string &what) { row.check(ok, what); }

    // The thread procedure closes the pending handles after 100 ms. It reads the vector itself, so
    // the vector must stay until the thread is joined.
    static DWORD WINAPI release(void *argument)
    {
        Sleep(100);
        for (HANDLE handle : *static_cast<std::vector<HANDLE> *>(argument))
            CloseHandle(handle);
        return 0;
    }

    bool remove(const std::string &path)
    {
        Recorder recorder;
        recorder.onCheckpoint = [this](const std::wstring &where) {
            ++enteredCount[where];
            const auto action = actions.find(where);
            if (action != actions.end())
                action->second();
        };
        WinFiles::Handle releaser;
        // The releasing thread starts only when something is pending, and it is joined before
        // pending is cleared.
        if (!pending.empty())
            releaser.reset(CreateThread(nullptr, 0, release, &pending, 0, nullptr));
        const bool removed = removeFolder(at(path), &recorder);
        if (releaser)
            WaitForSingleObject(releaser.get(), INFINITE);
        pending.clear();
        // Busy handles close only here, after the removal has ended.
        busy.clear();
        // Reported paths are made relative to the row's folder, so dir/top/held becomes top/held;
        // paths outside it are kept whole.
        const std::wstring base = slashed(row.dir) + L"/";
        for (const auto &failure : recorder.failures) {
            if (!reported.empty())
                reported += ' ';
            reported += narrow(failure.first.compare(0, base.size(), base) == 0
                                   ? failure.first.substr(base.size())
                                   : failure.first)
                + ':' + failureName(failure.second);
        }
        return removed;
    }
};

void addWalkRows()
{
    // The rows come from walkrows.h, templated on the bench, so the same policy rows run here
    // through WineBench.
    for (const WalkRow<WineBench> &shared : walkRows<WineBench>()) {
        addRow(std::string("the walk: ") + shared.name, [shared](Row &row) {
            // Each row gets a fresh bench with empty handles, hooks and counts.
            WineBench bench {row, {}, {}, {}, {}, {}};
            shared.run(bench);
        });
    }
}

// --- Rows: what each of the core's answers is taken for ---------------------------------------

void addAnswerRows()
{
    addRow("an entry already delete-pending counts as gone; its folder goes once the name does",
           [](Row &row) {
               const std::wstring top = join(row.dir, L"top");
               makeFolder(top);
               writeFile(join(top, L"f"), "f");
               // Static, so the captureless thread lambda below can close it.
               static HANDLE pending;
               pending = CreateFileW(longForm(join(top, L"f")).c_str(),
                                     DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
               // Marks the file for deletion with the classic disposition; it stays delete-pending
               // while this handle is open.
               FILE_DISPOSITION_INFO classic = {TRUE};
               if (!SetFileInformationByHandle(pending, FileDispositionInfo, &classic,
                                               sizeof classic)) {
                   row.check(false, "not marked: " + message(GetLastError()));
                   // On failure the handle is closed here, because no thread was started to close
                   // it.
                   CloseHandle(pending);
                   return;
               }
               WinFiles::Handle releaser(CreateThread(
                   nullptr, 0,
                   [](void *) -> DWORD {
                       Sleep(100);
                       CloseHandle(pending);
                       return 0;
                   },
                   nullptr, 0, nullptr));
               Recorder recorder;
               // The removal runs while the entry is still delete-pending and must count it as
               // gone; the folder can go only once the handle closes.
               const bool removed = removeFolder(top, &recorder);
               WaitForSingleObject(releaser.get(), INFINITE);
               row.check(removed, "not removed:" + recorder.failuresText());
               row.check(!exists(top), "the folder is still there");
           });

    addRow("an entry that turns from a folder into a file between the opens of one take is taken "
           "again and goes",
           [](Row &row) {
               const std::wstring top = join(row.dir, L"top");
               const std::wstring x = join(top, L"x");
               const std::wstring away = join(row.dir, L"away");
               makeFolder(top);
               makeFolder(x);
               writeFile(join(x, L"f"), "f");
               WinFiles::Opened held = WinFiles::open(top);
               Recorder recorder;
               recorder.top = slashed(top);
               int reopenings = 0;
               bool swapped = false;
               // At the one reopening of x, x is moved away and a file is written at its name, so
               // the second open of the same take finds a file.
               recorder.onReopening = [&](const std::wstring &path) {
                   ++reopenings;
                   if (swapped || path != slashed(x))
                       return;
                   swapped = MoveFileExW(longForm(x).c_str(), longForm(away).c_str(), 0)
                       && writeFile(x, "planted");
               };
               const WinFiles::Observer observer = recorder.observer();
               const bool removed = WinFiles::removeEntry(held.self.get(), L"x", &observer);
               row.check(swapped, "the folder was not swapped for a file");
               // Exactly one reopening is expected: the planted file is taken as it is on the
               // second open.
               row.check(reopenings == 1, "reopened " + std::to_string(reopenings) + " times");
               row.check(removed, "not removed:" + recorder.failuresText());
               row.check(!exists(x), "the file at the name stayed");
               // The moved folder must keep its file f, so the core acts only on what lies at the
               // name.
               row.check(namesIn(away) == std::vector<std::wstring> {L"f"},
                         "the folder moved away was touched");
           });

    addRow("a child name the system refuses is Failed, a name two levels below a missing folder "
           "Missing",
           [](Row &row) {
               WinFiles::Opened held = WinFiles::open(row.dir);
               // '*' is a character no name may hold, so the system refuses the name and the core
               // must answer Failed.
               const WinFiles::Child refused = WinFiles::openChild(held.self.get(), L"a*b");
               row.check(refused.kind == Kind::Failed, "a*b: " + kindName(refused.kind));
               // A path two levels below a missing folder must be Missing, like one a single level
               // below.
               const WinFiles::Opened deep = WinFiles::open(join(join(row.dir, L"none"), L"x\\y"));
               row.check(deep.kind == Kind::Missing, "none\\x\\y: " + kindName(deep.kind));
           });

    addRow("hasEntries of a handle that cannot be listed answers true", [](Row &row) {
        const std::wstring empty = join(row.dir, L"empty");
        makeFolder(empty);
        // Opened with FILE_READ_ATTRIBUTES only, without FILE_LIST_DIRECTORY, so listing through
        // it is expected to be refused.
        WinFiles::Handle unlisted(CreateFileW(longForm(empty).c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE
                                                  | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                              nullptr));
        row.check(bool(unlisted), "not opened: " + message(GetLastError()));
        WinFiles::Listing listing;
        const bool listed = WinFiles::list(unlisted.get(), &listing);
        row.note(listed ? "Wine listed it without FILE_LIST_DIRECTORY" : "not listed");
        // Only when listing is refused does the row require hasEntries to answer true, so a folder
        // that cannot be listed is never taken for an empty one.
        if (!listed)
            row.check(WinFiles::hasEntries(unlisted.get(), true), "answered empty");
        WinFiles::Opened held = WinFiles::open(empty);
        // The same folder held by the core lists, and it must be found empty.
        row.check(!WinFiles::hasEntries(held.self.get(), true), "the empty folder has entries");
    });

    addRow("openAnchor: a folder held and still open to a lister that shares no deletion, a file "
           "File, nothing Missing",
           [](Row &row) {
        makeFolder(join(row.dir, L"folder"));
        writeFile(join(row.dir, L"file"), "f");
        const WinFiles::Opened folder = WinFiles::openAnchor(join(row.dir, L"folder"));
        row.check(folder.kind == Kind::Folder && folder.self, "folder: " + kindName(folder.kind));
        // The anchor's identity is compared with a fresh open of the same path. The temporary
        // Opened is released at the end of the full expression.
        row.check(WinFiles::identityOf(folder.self.get())
                      == WinFiles::identityOf(WinFiles::open(join(row.dir, L"folder")).self.get()),
                  "not the folder at the path");
        // As FindFirstFileW and most programs open a folder to list it.
        const WinFiles::Handle lister(CreateFileW(longForm(join(row.dir, L"folder")).c_str(),
                                                  FILE_LIST_DIRECTORY,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                                  nullptr));
        // The lister shares no deletion, so it opens only if the anchor's handle holds no delete
        // access.
        row.check(bool(lister), "the held folder cannot be listed by another: "
                                    + narrow(WinFiles::systemMessage(GetLastError())));
        const WinFiles::Opened file = WinFiles::openAnchor(join(row.dir, L"file"));
        row.check(file.kind == Kind::File, "file: " + kindName(file.kind));
        const WinFiles::Opened none = WinFiles::openAnchor(join(row.dir, L"none"));
        row.check(none.kind == Kind::Missing, "nothing: " + kindName(none.kind));
    });

    addRow("identities: 128-bit file ids where the system gives them, one per entry", [](Row &row) {
        writeFile(join(row.dir, L"a"), "a");
        writeFile(join(row.dir, L"b"), "b");
        WinFiles::Opened held = WinFiles::open(row.dir);
        const WinFiles::Identity a = WinFiles::identityAt(held.self.get(), L"a");
        const WinFiles::Identity b = WinFiles::identityAt(held.self.get(), L"b");
        // Two entries must be told apart, and the same entry must give the same identity twice.
        row.check(a.valid && b.valid && a != b, "not told apart");
        row.check(a == WinFiles::identityAt(held.self.get(), L"a"), "not the same twice");
        WinFiles::Handle file(CreateFileW(longForm(join(row.dir, L"a")).c_str(),
                                          FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        FILE_ID_INFO id;
        // The note names which source the identities came from; they are checked either way.
        row.note(GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)
                     ? "FileIdInfo answered"
                     : "FileIdInfo refused (" + message(GetLastError()) + "): the 64-bit index");
    });
}

// --- Rows: files and links removed one at a time ---------------------------------------------

void addRemoveFileRows()
{
    struct FileCase
    {
        std::string name;
        std::string needs;
        // Each plant makes the name entry in the row's folder, or leaves it absent in the nothing
        // case.
        std::function<void(const std::wstring &dir)> plant; // makes "entry"
        WinFiles::FileRemoval expected;
        // Whether entry must be absent after the call.
        bool gone;
    };
    const std::vector<FileCase> cases = {
        {"a file", "", [](const std::wstring &dir) { writeFile(join(dir, L"entry"), "e"); },
         WinFiles::FileRemoval::Removed, true},
        {"a read-only file", "",
         [](const std::wstring &dir) {
             writeFile(join(dir, L"entry"), "e", FILE_ATTRIBUTE_READONLY);
         },
         WinFiles::FileRemoval::Removed, true},
        {"a second hard link (the other name keeps the file)", "",
         [](const std::wstring &dir) {
             // entry becomes a second name of outside\file, which exists before plant runs.
             CreateHardLinkW(longForm(join(dir, L"entry")).c_str(),
                             longForm(join(join(dir, L"outside"), L"file")).c_str(), nullptr);
         },
         WinFiles::FileRemoval::Removed, true},
        {"nothing", "", [](const std::wstring &) {}, WinFiles::FileRemoval::Removed, true},
        {"a folder (left as it is)", "",
         [](const std::wstring &dir) {
             makeFolder(join(dir, L"entry"));
             writeFile(join(join(dir, L"entry"), L"inside"), "i");
         },
         WinFiles::FileRemoval::IsFolder, false},
        {"a symbolic link to a folder", "symlink",
         [](const std::wstring &dir) {
             makeSymlink(join(dir, L"entry"), join(dir, L"outside"), true);
         },
         WinFiles::FileRemoval::Removed, true},
    };
    for (const FileCase &c : cases) {
        addRow("removeFile of " + c.name, [c](Row &row) {
            if (!c.needs.empty() && !need(row, c.needs))
                return;
            // outside and its file are made before plant, because the hard-link and symlink cases
            // point into it.
            makeFolder(join(row.dir, L"outside"));
            writeFile(join(join(row.dir, L"outside"), L"file"), "target");
            c.plant(row.dir);
            // This snapshot is only compared in the folder case, where the folder must be left
            // exactly as it was.
            const std::vector<std::wstring> before = snapshot(join(row.dir, L"entry"));
            WinFiles::Opened held = WinFiles::open(row.dir);
            const WinFiles::FileRemoval removal = WinFiles::removeFile(held.self.get(), L"entry");
            held = WinFiles::Opened();
            row.check(removal == c.expected, "answered " + std::to_string(int(removal)));
            // A gone entry must be absent and a kept one present.
            row.check(exists(join(row.dir, L"entry")) != c.gone, "the entry is (not) there");
            if (!c.gone)
                row.check(snapshot(join(row.dir, L"entry")) == before, "the folder changed");
            // outside\file must keep its content, so removing a second name or a link must not
            // reach the file.
            row.check(readFile(join(join(row.dir, L"outside"), L"file")) == "target",
                      "the file outside changed");
        });
    }
}

// --- Rows: running out of handles ------------------------------------------------------------

void addHandleRows()
{
    addRow("out of handles: the subtree is left, reported once, the walk goes on", [](Row &row) {
        const std::wstring top = join(row.dir, L"top");
        makeFolder(top);
        // A chain 40 deep under d makes the walk hold many handles at once; the file z beside it
        // must still go after the chain fails.
        makeChain(top, 40, L"d");
        writeFile(join(top, L"z"), "z");
        WinFiles::Opened opened = WinFiles::open(top);
        // Every handle the system gives, but for a few.
        std::vector<HANDLE> filler;
        NTSTATUS refusal = 0;
        const std::size_t bound = 100000;
        // Fills the handle table by reopening the held folder with an empty relative name, up to
        // 100,000 handles. The status of the first refusal is kept for the note.
        while (filler.size() < bound) {
            UNICODE_STRING empty = {0, 0, nullptr};
            OBJECT_ATTRIBUTES attributes;
            InitializeObjectAttributes(&attributes, &empty, 0, opened.self.get(), nullptr);
            IO_STATUS_BLOCK io;
            HANDLE handle = nullptr;
            refusal = NtOpenFile(&handle, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 FILE_SYNCHRONOUS_IO_NONALERT);
            if (!NT_SUCCESS(refusal))
                break;
            filler.push_back(handle);
        }
        const std::size_t reached = filler.size();
        // Eight handles are given back, so the walk can start and run out partway down the chain.
        const int spare = 8;
        for (int i = 0; i < spare && !filler.empty(); ++i) {
            CloseHandle(filler.back());
            filler.pop_back();
        }
        Recorder recorder;
        recorder.top = slashed(top);
        const WinFiles::Observer observer = recorder.observer();
        bool emptied = true;
        // removeContents runs only when a limit was reached; otherwise the handles are closed and
        // the row is skipped.
        if (reached < bound)
            emptied = WinFiles::removeContents(opened.self.get(), &observer);
        // All filler handles are closed before any check, so the later removal has handles again.
        for (HANDLE handle : filler)
            CloseHandle(handle);
        if (reached >= bound) {
            row.skip("no handle limit reached within 100,000 handles");
            return;
        }
        row.note("handles refused after " + std::to_string(reached) + " (status "
                 + hex((unsigned long)refusal) + ")");
        int outOfHandles = 0;
        std::wstring where;
        for (const auto &failure : recorder.failures) {
            if (failure.second == Failure::OutOfHandles) {
                ++outOfHandles;
                where = failure.first;
            }
        }
        row.check(!emptied, "answered emptied");
        row.check(outOfHandles == 1,
                  "OutOfHandles reported " + std::to_string(outOfHandles)
                      + " times:" + recorder.failuresText());
        // The single OutOfHandles report must name a folder d below top, and in the slashed form.
        row.check(endsWith(where, L"/d") && where.compare(0, recorder.top.size(), recorder.top) == 0,
                  "reported at " + narrow(where));
        // z must be gone, so the walk went on after leaving the chain.
        row.check(!exists(join(top, L"z")), "the walk did not go on to the next entry");
        row.check(isFolderAt(join(top, L"d")), "the subtree was not left");
        // Nothing in it was disturbed: with handles back, it goes whole.
        row.check(WinFiles::removeContents(opened.self.get()), "the subtree does not go after");
        row.check(namesIn(top).empty(), "the subtree is still there after");
    });
}

// --- Rows: long paths, deep trees ------------------------------------------------------------

std::wstring makeLongFolder(const std::wstring &dir)
{
    // Twelve levels of 30 repeated letters, a to l, each made in turn: 12 * 31 = 372 characters
    // beyond dir.
    std::wstring path = dir;
    for (int i = 0; i < 12; ++i) {
        path = join(path, std::wstring(30, wchar_t(L'a' + i)));
        makeFolder(path);
    }
    return path;
}

void addLongPathRows()
{
    addRow("a top path longer than 260 characters is held and removed", [](Row &row) {
        const std::wstring folder = join(makeLongFolder(row.dir), L"top");
        makeFolder(folder);
        makeFolder(join(folder, L"sub"));
        writeFile(join(join(folder, L"sub"), L"f"), "f", FILE_ATTRIBUTE_READONLY);
        // The path is the row's folder plus 372 characters plus \top, well past 260.
        row.check(folder.size() > 260, "the path is not long");
        WinFiles::Opened opened = WinFiles::open(folder);
        row.check(opened.kind == Kind::Folder, "opened as " + kindName(opened.kind));
        opened = WinFiles::Opened();
        row.check(removeFolder(folder), "not removed");
        row.check(!exists(folder), "still there");
        // After the removal a name below the gone folder must be Missing, not Failed.
        row.check(WinFiles::open(join(folder, L"x")).kind == Kind::Missing,
                  "a name below the removed folder is not Missing");
    });

    addRow("the final path of a folder past 260 characters", [](Row &row) {
        const std::wstring folder = makeLongFolder(row.dir);
        WinFiles::Opened opened = WinFiles::open(folder);
        const std::wstring final = WinFiles::finalPath(opened.self.get());
        // An empty final path is excused only when the system itself cannot read it, even into
        // 40,000 characters. Any other empty answer goes on to the comparison.
        if (final.empty()) {
            std::vector<wchar_t> raw(40000);
            const DWORD length = GetFinalPathNameByHandleW(opened.self.get(), raw.data(),
                                                           DWORD(raw.size()), VOLUME_NAME_DOS);
            if (length == 0 && GetLastError() == ERROR_MORE_DATA) {
                // Unreadable is refused by the guard: safe, but such a folder is never removed.
                row.skip("GetFinalPathNameByHandleW answers ERROR_MORE_DATA for a path past 260 "
                         "characters, also into a buffer of 40,000");
                return;
            }
        }
        // Compared without regard to case.
        row.check(_wcsicmp(final.c_str(), folder.c_str()) == 0, "final path " + narrow(final));
    });

    addRow("del.bat and output.txt in a folder past 260 characters", [](Row &row) {
        const std::wstring folder = makeLongFolder(row.dir);
        // Both files are made relative to the held anchor, so the long path is not passed to these
        // calls.
        const WinFiles::Opened held = WinFiles::openAnchor(folder);
        WinFiles::WritableFile script = WinFiles::createNew(held.self.get(), L"del.bat");
        row.check(script.handle && writeTo(script.handle.get(), "@echo off"),
                  "del.bat not created: " + narrow(script.reason));
        script.handle.reset();
        WinFiles::WritableFile output = WinFiles::openForAppend(held.self.get(), L"output.txt");
        row.check(output.handle && writeTo(output.handle.get(), "line"),
                  "output.txt not opened: " + narrow(output.reason));
        output.handle.reset();
        row.check(readFile(join(folder, L"del.bat")) == "@echo off", "del.bat content");
        row.check(readFile(join(folder, L"output.txt")) == "line", "output.txt content");
    });
}

struct StackJob
{
    std::function<void()> run;
    // Measured from a point just below the thread function's frame down to the deepest byte the
    // job changed.
    std::size_t used = 0; // bytes of stack below the thread function's frame
};

// Runs the job on a thread of a 1 MiB stack and measures how much of it the job used: the stack
// below this frame is painted first, and the deepest byte changed is looked for after.
DWORD WINAPI stackThread(void *argument)
{
    auto *job = static_cast<StackJob *>(argument);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    // The stack's lowest address bounds the painting; the high limit is not used.
    GetCurrentThreadStackLimits(&low, &high);
    volatile char marker = 0;
    // Painting starts 256 bytes below the marker, so it stays clear of this function's own frame.
    volatile char *const top
        = reinterpret_cast<volatile char *>(reinterpret_cast<ULONG_PTR>(&marker) - 256);
    // The lowest 64 KiB above the limit are left unpainted, so the painting stays clear of the
    // stack's reserved end.
    volatile char *const bottom = reinterpret_cast<volatile char *>(low + 64 * 1024);
    for (volatile char *p = top; p >= bottom; --p) // downwards, as the stack grows
        *p = char(0x5a);
    job->run();
    volatile char *p = bottom;
    // Scanning up from the bottom, the first byte that is not 0x5a marks the deepest point the job
    // reached. If that is 3,000 bytes below top, used is 3,000.
    while (p < top && *p == char(0x5a))
        ++p;
    job->used = std::size_t(top - p);
    return 0;
}

bool onSmallStack(StackJob *job)
{
    // STACK_SIZE_PARAM_IS_A_RESERVATION makes 1 MiB the reserved stack size, the limit the row
    // means to test.
    const HANDLE thread = CreateThread(nullptr, 1024 * 1024, stackThread, job,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return false;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    // True only when the thread ran to its return of 0; the code starts at 1 in case it cannot be
    // read.
    return code == 0;
}

// Whether a folder whose path is longer than the Unix path limit can be removed here: Wine
// resolves every name by its Unix path.
std::string deepRemovalRefused(const std::wstring &dir)
{
    const std::wstring top = join(dir, L"probe");
    makeFolder(top);
    // Seventeen names of 250 characters come to about 17 * 251 = 4,267 characters below probe,
    // which the message rounds to 4,300.
    const std::wstring name(250, L'p');
    if (!makeChain(top, 17, name))
        return "a chain of 17 folders of 250 characters cannot be made";
    std::wstring deepest = top;
    for (int i = 0; i < 17; ++i)
        deepest = join(deepest, name);
    // Only the deepest folder, which is empty, is opened and disposed of; a failed open counts
    // like a refused disposal.
    WinFiles::Handle handle(CreateFileW(longForm(deepest).c_str(), DELETE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    const DWORD error = handle ? WinFiles::dispose(handle.get()) : GetLastError();
    if (error == ERROR_SUCCESS)
        return std::string();
    return "the empty folder at the end of a path of 4,300 characters cannot be deleted: "
        + message(error);
}

void addDeepRows()
{
    addRow("a tree of 200 levels removed on a thread with a 1 MiB stack, with no more stack than "
           "10 levels take",
           [](Row &row) {
               // The same removal is measured at 10 and 200 levels; 200 may use at most 16 KiB
               // more stack than 10.
               std::size_t used[2] = {0, 0};
               const int depths[2] = {10, 200};
               for (int i = 0; i < 2; ++i) {
                   const std::wstring top = join(row.dir, L"chain" + std::to_wstring(depths[i]));
                   makeFolder(top);
                   row.check(makeChain(top, depths[i], L"d"), "the chain cannot be made");
                   StackJob job;
                   bool removed = false;
                   // The lambda captures by reference; onSmallStack waits for the thread, so top
                   // and removed outlive it.
                   job.run = [&] {
                       removed = removeFolder(top);
                   };
                   row.check(onSmallStack(&job), "the thread did not run");
                   row.check(removed && !exists(top),
                             std::to_string(depths[i]) + " levels not removed");
                   used[i] = job.used;
               }
               row.note("stack used: " + std::to_string(used[0]) + " bytes for 10 levels, "
                        + std::to_string(used[1]) + " for 200");
               row.check(used[1] <= used[0] + 16 * 1024, "the stack grows with the depth");
           });

    addRow("a tree of 3,000 levels removed on a thread with a 1 MiB stack", [](Row &row) {
        // Under Wine the row first tries whether a path this deep can be deleted at all, and skips
        // with the reason if not.
        if (isWine()) {
            const std::string refused = deepRemovalRefused(row.dir);
            if (!refused.empty()) {
                row.skip("Wine: " + refused
                         + "; and every open resolves the whole Unix path (about 0.1 s an "
                           "open at 2,000 levels)");
                return;
            }
        }
        const std::wstring top = join(row.dir, L"chain");
        makeFolder(top);
        row.check(makeChain(top, 3000, L"d"), "the chain cannot be made");
        StackJob job;
        bool removed = false;
        job.run = [&] {
            removed = removeFolder(top);
        };
        row.check(onSmallStack(&job), "the thread did not run");
        // 3,000 levels on a 1 MiB stack leave about 350 bytes a level, so a walk that recursed per
        // level would be likely to fail here.
        row.check(removed && !exists(top), "not removed");
        row.note("stack used: " + std::to_string(job.used) + " bytes");
    });
}

// --- Rows: final paths ----------------------------------------------------------------------

void addFinalPathRows()
{
    addRow("a held folder's final path is read from its handle", [](Row &row) {
        const std::wstring folder = join(row.dir, L"Held");
        makeFolder(folder);
        // The folder is made as Held and opened as held; the exact comparison requires the name as
        // stored, not as asked.
        WinFiles::Opened opened = WinFiles::open(join(row.dir, L"held"));
        const std::wstring final = WinFiles::finalPath(opened.self.get());
        row.check(final == folder, "final path " + narrow(final) + ", not " + narrow(folder));
    });

    addRow("a folder on a volume without a drive letter reads no final path", [](Row &row) {
        if (g_outsideUnix.empty()) {
            row.skip("no folder outside every drive letter was given");
            return;
        }
        std::wstring unixPath = g_outsideUnix;
        std::replace(unixPath.begin(), unixPath.end(), L'/', L'\\');
        const std::wstring path = L"\\\\?\\unix" + unixPath;
        WinFiles::Opened opened = WinFiles::open(path);
        if (opened.kind != Kind::Folder) {
            row.skip("the folder cannot be opened by Wine's \\\\?\\unix\\ namespace (opened as "
                     + kindName(opened.kind) + ")");
            return;
        }
        wchar_t raw[1024];
        const DWORD length = GetFinalPathNameByHandleW(opened.self.get(), raw, 1024,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        row.note("GetFinalPathNameByHandleW answered "
                 + (length ? "\"" + narrow(std::wstring(raw, length)) + "\""
                           : "error " + message(GetLastError())));
        // A folder outside every drive letter has no DOS path, so finalPath must answer empty; the
        // system's own answer is only noted.
        row.check(WinFiles::finalPath(opened.self.get()).empty(), "a final path was read");
    });

    addRow("a volume opened by its device name reads no final path", [](Row &row) {
        WinFiles::Handle volume(
            CreateFileW(L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\", FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!volume) {
            row.skip("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\ does not open: "
                     + message(GetLastError()));
            return;
        }
        wchar_t raw[1024];
        const DWORD length = GetFinalPathNameByHandleW(volume.get(), raw, 1024,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const std::wstring answer(raw, length);
        if (length && answer.size() >= 6 && answer[5] == L':') {
            row.skip("this volume has a drive letter: " + narrow(answer));
            return;
        }
        row.note("GetFinalPathNameByHandleW answered "
                 + (length ? "\"" + narrow(answer) + "\"" : "error " + message(GetLastError())));
        row.check(WinFiles::finalPath(volume.get()).empty(), "a final path was read");
    });

    // A folder reached through a share reads a final path the guard can judge: the share's own
    // text (Windows answers "\\?\UNC\server\share\...") or the drive path the share leads to. The
    // run script has Wine serve this machine's C$ as "localhost" and another server's share.
    struct ShareCase
    {
        const char *name;
        // Put in front of the folder's path without its drive, so the same folder is reached
        // through the share.
        std::wstring prefix; // before the folder's path below the drive
    };
    for (const ShareCase &c : {ShareCase {"\\\\localhost\\C$", L"\\\\localhost\\C$"},
                               ShareCase {"\\\\?\\UNC\\localhost\\C$", L"\\\\?\\UNC\\localhost\\C$"}}) {
        addRow(std::string("a folder opened through ") + c.name + " reads a final path",
               [c](Row &row) {
                   const std::wstring folder = join(row.dir, L"Held");
                   makeFolder(folder);
                   // substr(2) drops the drive letter and colon, so C:\sb\01\Held becomes
                   // \\localhost\C$\sb\01\Held.
                   const std::wstring share = L"\\\\localhost\\C$" + folder.substr(2);
                   WinFiles::Opened opened = WinFiles::open(c.prefix + folder.substr(2));
                   if (opened.kind != Kind::Folder) {
                       row.skip(std::string("Wine serves no ") + c.name + " (opened as "
                                + kindName(opened.kind) + ")");
                       return;
                   }
                   const std::wstring final = WinFiles::finalPath(opened.self.get());
                   row.note("final path " + narrow(final));
                   // Either the share's own text or the drive path it leads to is accepted,
                   // compared without regard to case.
                   row.check(_wcsicmp(final.c_str(), share.c_str()) == 0
                                 || _wcsicmp(final.c_str(), folder.c_str()) == 0,
                             "final path " + narrow(final) + ", neither " + narrow(share)
                                 + " nor " + narrow(folder));
               });
    }

    addRow("a folder on another server's share keeps the share in its final path", [](Row &row) {
        const std::wstring path = L"\\\\fileserver\\games\\Held";
        WinFiles::Opened opened = WinFiles::open(path);
        if (opened.kind != Kind::Folder) {
            row.skip("Wine serves no \\\\fileserver\\games (opened as " + kindName(opened.kind)
                     + ")");
            return;
        }
        wchar_t raw[1024];
        const DWORD length = GetFinalPathNameByHandleW(opened.self.get(), raw, 1024,
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const std::wstring answer(raw, length);
        if (answer.compare(0, 8, L"\\\\?\\UNC\\") != 0) {
            row.skip("GetFinalPathNameByHandleW answers no share: "
                     + (length ? "\"" + narrow(answer) + "\"" : message(GetLastError())));
            return;
        }
        const std::wstring final = WinFiles::finalPath(opened.self.get());
        row.check(_wcsicmp(final.c_str(), (L"\\\\" + answer.substr(8)).c_str()) == 0,
                  "final path " + narrow(final) + " for " + narrow(answer));
    });
}

// --- Rows: anchors, opened as the system resolves their path ---------------------------------

void addAnchorRows()
{
    struct LinkKind
    {
        std::string name;
        std::string needs;
        // Answers empty when made, or the system's reason otherwise; a nonempty answer skips the
        // row.
        std::function<std::string(const std::wstring &link, const std::wstring &target)> make;
    };
    const std::vector<LinkKind> kinds = {
        {"a directory symbolic link", "symlink",
         [](const std::wstring &link, const std::wstring &target) {
             return makeSymlink(link, target, true);
         }},
        {"a junction", "junction",
         [](const std::wstring &link, const std::wstring &target) {
             return makeJunction(link, target);
         }},
    };
    for (const LinkKind &kind : kinds) {
        addRow("an anchor at " + kind.name + " is held where it really lies and goes there, the "
                   "link stays",
               [kind](Row &row) {
                   if (!need(row, kind.needs))
                       return;
                   const std::wstring real = join(row.dir, L"Real");
                   makeFolder(real);
                   makeFolder(join(real, L"Data"));
                   writeFile(join(join(real, L"Data"), L"save.dat"), "s");
                   const std::wstring link = join(row.dir, L"Moved");
                   const std::string made = kind.make(link, real);
                   if (!made.empty()) {
                       row.skip(made);
                       return;
                   }
                   // openAnchor must follow the link and hold the real folder with its own parent
                   // and its own name, Real, not Moved.
                   WinFiles::Opened anchor = WinFiles::openAnchor(link);
                   row.check(anchor.kind == Kind::Folder, "opened as " + kindName(anchor.kind));
                   row.check(bool(anchor.parent), "not held with the folder it lies in");
                   row.check(anchor.name == L"Real", "named " + narrow(anchor.name));
                   const std::wstring final = WinFiles::finalPath(anchor.self.get());
                   row.check(final == real, "final path " + narrow(final));
                   // Removal goes through the held real folder, so the real folder must go while
                   // the link stays and keeps its reparse tag.
                   row.check(WinFiles::removeContents(anchor.self.get()), "contents stayed");
                   row.check(WinFiles::removeSelf(anchor.parent.get(), anchor.name, anchor.kind,
                                                  &anchor.self),
                             "the folder stayed");
                   row.check(!exists(real), "the real folder is still there");
                   DWORD tag = 0;
                   row.check(reparseTagAt(link, &tag), "the link went too");
               });
        addRow("an anchor below a held folder is reached through " + kind.name + " on the way",
               [kind](Row &row) {
                   if (!need(row, kind.needs))
                       return;
                   const std::wstring real = join(row.dir, L"Elsewhere");
                   makeFolder(real);
                   makeFolder(join(real, L"Data"));
                   const std::string made = kind.make(join(row.dir, L"Company"), real);
                   if (!made.empty()) {
                       row.skip(made);
                       return;
                   }
                   WinFiles::Opened base = WinFiles::openAnchor(row.dir);
                   WinFiles::Opened anchor
                       = WinFiles::openAnchorBelow(base.self.get(), {L"Company", L"Data"});
                   row.check(anchor.kind == Kind::Folder, "opened as " + kindName(anchor.kind));
                   row.check(bool(anchor.parent) && anchor.name == L"Data",
                             "not held with the folder it lies in");
                   const std::wstring final = WinFiles::finalPath(anchor.self.get());
                   // The final path must be the real Data folder below Elsewhere, not a path
                   // through Company.
                   row.check(final == join(real, L"Data"), "final path " + narrow(final));
                   WinFiles::Opened climbing
                       = WinFiles::openAnchorBelow(base.self.get(), {L"Company", L".."});
                   // A ".." level must be refused as Failed rather than climbing out of the held
                   // folder.
                   row.check(climbing.kind == Kind::Failed,
                             "a level \"..\" opened as " + kindName(climbing.kind));
               });
    }
    // Wine makes no reparse point here; a Unix symbolic link, which tests/wincore/run makes in
    // C:\wincore-unix, stands in for a junction: Wine follows it where the system would.
    const std::wstring unixLinks = L"C:\\wincore-unix";
    addRow("an anchor at a Unix symbolic link is held where it really lies and goes there",
           [unixLinks](Row &row) {
               const std::wstring real = join(unixLinks, L"Real");
               // The row skips when the run script made no links; Moved counts only if it reaches
               // a folder.
               if (!isFolderAt(join(unixLinks, L"Moved"))) {
                   row.skip("no Unix symbolic links were made in C:\\wincore-unix");
                   return;
               }
               WinFiles::Opened anchor = WinFiles::openAnchor(join(unixLinks, L"Moved"));
               row.check(anchor.kind == Kind::Folder, "opened as " + kindName(anchor.kind));
               row.check(bool(anchor.parent), "not held with the folder it lies in");
               row.check(anchor.name == L"Real", "named " + narrow(anchor.name));
               const std::wstring final = WinFiles::finalPath(anchor.self.get());
               // The final path must name the Unix link's target, Real, as Wine resolves it.
               row.check(final == real, "final path " + narrow(final));
               row.check(WinFiles::removeContents(anchor.self.get()), "contents stayed");
               row.check(WinFiles::removeSelf(anchor.parent.get(), anchor.name, anchor.kind,
                                              &anchor.self),
                         "the folder stayed");
               row.check(!exists(real), "the real folder is still there");
           });
    addRow("an anchor below a held folder is reached through a Unix symbolic link on the way",
           [unixLinks](Row &row) {
               if (!isFolderAt(join(unixLinks, L"Company"))) {
                   row.skip("no Unix symbolic links were made in C:\\wincore-unix");
                   return;
               }
               WinFiles::Opened base = WinFiles::openAnchor(unixLinks);
               WinFiles::Opened anchor
                   = WinFiles::openAnchorBelow(base.self.get(), {L"Company", L"Data"});
               row.check(anchor.kind == Kind::Folder, "opened as " + kindName(anchor.kind));
               row.check(bool(anchor.parent) && anchor.name == L"Data",
                         "not held with the folder it lies in");
               const std::wstring final = WinFiles::finalPath(anchor.self.get());
               const std::wstring expected = join(join(unixLinks, L"Elsewhere"), L"Data");
               row.check(final == expected, "final path " + narrow(final));
               // What a Unix link that leads nowhere opens as is Wine's own answer, which need
               // not be the system's for a dangling junction: told, not judged.
               const WinFiles::Opened dangling
                   = WinFiles::openAnchorBelow(base.self.get(), {L"Dangling"});
               // The answer for a Unix link that leads nowhere is only noted, never checked.
               row.note("a Unix link that leads nowhere opens as " + kindName(dangling.kind));
           });
    addRow("an anchor at a symbolic link that leads nowhere is nothing there", [](Row &row) {
        if (!need(row, "symlink"))
            return;
        const std::wstring link = join(row.dir, L"Dangling");
        const std::string made = makeSymlink(link, join(row.dir, L"Gone"), true);
        if (!made.empty()) {
            row.skip(made);
            return;
        }
        const WinFiles::Opened anchor = WinFiles::openAnchor(link);
        // A dangling symbolic link must open as Missing, as if nothing were at the name.
        row.check(anchor.kind == Kind::Missing, "opened as " + kindName(anchor.kind));
    });
    addRow("an anchor that is a file is no folder", [](Row &row) {
        const std::wstring file = join(row.dir, L"file.txt");
        writeFile(file, "f");
        const WinFiles::Opened anchor = WinFiles::openAnchor(file);
        // A file at the anchor's path must be answered as File, so a caller can tell it is no
        // folder.
        row.check(anchor.kind == Kind::File, "opened as " + kindName(anchor.kind));
    });
}

// --- Rows: del.bat and output.txt -----------------------------------------------------------

// Puts a link to a folder at `at`: under Wine one of the Unix links the run script made in the
// prefix (Wine makes no reparse point), moved there as itself; elsewhere a junction. `target`
// is the folder it leads to, reached through the link.
bool putLinkAt(Row &row, const std::wstring &at, int number, std::wstring *target)
{
    // The prepared links are numbered above-1, above-2 and so on, one per row, so each row moves
    // away its own.
    const std::wstring made = L"C:\\wincore-links\\above-" + std::to_wstring(number);
    // When the prepared link exists it is moved into place and its target is reached through its
    // new name; otherwise a junction to a new folder named theirs is made.
    if (exists(made)) {
        if (!MoveFileExW(longForm(made).c_str(), longForm(at).c_str(), 0)) {
            row.skip("the Unix link cannot be moved: " + message(GetLastError()));
            return false;
        }
        *target = at;
    } else {
        if (!need(row, "junction"))
            return false;
        *target = join(row.dir, L"theirs");
        makeFolder(*target);
        makeJunction(at, *target);
    }
    // Either way the row is skipped unless a folder is reached at the name.
    if (!isFolderAt(at)) {
        row.skip("no link to a folder stands at " + narrow(at));
        return false;
    }
    return true;
}

void addWritableFileRows()
{
    struct CreateCase
    {
        std::string name;
        std::string needs;
        std::function<void(const std::wstring &at, const std::wstring &outside)> plant;
        // Compared exactly with the core's reason text.
        std::string reason; // the refusal expected, empty when it is created
    };
    const std::vector<CreateCase> creations = {
        {"nothing", "", [](const std::wstring &, const std::wstring &) {}, ""},
        {"a read-only file", "",
         [](const std::wstring &at, const std::wstring &) {
             // The planted file is read-only and hidden, so the new file must replace it with none
             // of those attributes.
             writeFile(at, "planted", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
         },
         ""},
        {"a file with another hard link outside", "",
         [](const std::wstring &at, const std::wstring &outside) {
             CreateHardLinkW(longForm(at).c_str(), longForm(join(outside, L"file")).c_str(),
                             nullptr);
         },
         ""},
        {"a folder", "",
         [](const std::wstring &at, const std::wstring &) {
             // A folder at the name must be refused, and neither it nor its file may change.
             makeFolder(at);
             writeFile(join(at, L"inside"), "i");
         },
         "the old entry cannot be removed: it is a folder"},
        {"a symbolic link to a file outside", "symlink",
         [](const std::wstring &at, const std::wstring &outside) {
             makeSymlink(at, join(outside, L"file"), false);
         },
         ""},
        {"a symbolic link to a folder outside", "symlink",
         [](const std::wstring &at, const std::wstring &outside) { makeSymlink(at, outside, true); },
         ""},
        {"a junction to a folder outside", "junction",
         [](const std::wstring &at, const std::wstring &outside) { makeJunction(at, outside); }, ""},
    };
    for (const CreateCase &c : creations) {
        addRow("del.bat created anew over " + c.name, [c](Row &row) {
            if (!c.needs.empty() && !need(row, c.needs))
                return;
            const std::wstring at = join(row.dir, L"del.bat");
            const std::wstring outside = join(row.dir, L"outside");
            makeFolder(outside);
            writeFile(join(outside, L"file"), "target");
            c.plant(at, outside);
            // before is compared only after a refusal; after a creation the tree differs by the
            // new file.
            const std::vector<std::wstring> before = snapshot(row.dir);
            const std::vector<std::wstring> target = snapshot(outside);
            const WinFiles::Opened held = WinFiles::openAnchor(row.dir);
            WinFiles::WritableFile script = WinFiles::createNew(held.self.get(), L"del.bat");
            // A refusal must give no handle and the exact reason, and it must leave the tree
            // unchanged.
            if (!c.reason.empty()) {
                row.check(!script.handle && narrow(script.reason) == c.reason,
                          "answered \"" + narrow(script.reason) + "\"");
                row.check(snapshot(row.dir) == before, "the tree changed");
                return;
            }
            row.check(script.handle && writeTo(script.handle.get(), "@echo off"),
                      "not created: " + narrow(script.reason));
            script.handle.reset();
            row.check(readFile(at) == "@echo off", "its content is " + readFile(at));
            // The new file must be plain: not read-only, no reparse point and no folder, whatever
            // stood at the name before.
            row.check(!(attributesOf(at)
                        & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT
                           | FILE_ATTRIBUTE_DIRECTORY)),
                      "not a plain new file");
            // The other name or link target outside must keep its content, so replacing the name
            // did not write through it.
            row.check(snapshot(outside) == target, "what lies outside changed");
        });
    }

    addRow("del.bat planted between the removal and the creation is not written", [](Row &row) {
        const std::wstring at = join(row.dir, L"del.bat");
        writeFile(at, "old");
        const WinFiles::Opened held = WinFiles::openAnchor(row.dir);
        // The third argument runs between the removal of the old file and the creation. It plants
        // a read-only file, which the creation must refuse rather than open.
        WinFiles::WritableFile script = WinFiles::createNew(
            held.self.get(), L"del.bat", [&] { writeFile(at, "planted", FILE_ATTRIBUTE_READONLY); });
        row.check(!script.handle, "the planted file was opened");
        // The reason must begin with the creation-failure text.
        row.check(script.reason.find(L"the file cannot be created: ") == 0,
                  "answered \"" + narrow(script.reason) + "\"");
        row.check(readFile(at) == "planted", "the planted file changed");
    });

    struct AppendCase
    {
        std::string name;
        std::string needs;
        // Gives the path to open, made in the row's folder.
        std::function<std::wstring(const std::wstring &dir, const std::wstring &outside)> plant;
        // The reason text expected exactly; when set, the name must be refused and the tree left
        // as it was.
        std::string reason; // the refusal expected, empty when it is opened
        // For the hard-link case this is the outside file's content, so nothing was appended
        // through the second name.
        std::string content; // what the file holds after "line" was appended
    };
    // Only a missing name or a file with a single name is opened. A file with other hard links, a
    // folder, another reparse point, a socket or a link is refused.
    const std::vector<AppendCase> appends = {
        {"missing (created)", "",
         [](const std::wstring &dir, const std::wstring &) { return join(dir, L"output.txt"); }, "",
         "line"},
        {"a file (appended to)", "",
         [](const std::wstring &dir, const std::wstring &) {
             writeFile(join(dir, L"output.txt"), "old ");
             return join(dir, L"output.txt");
         },
         "", "old line"},
        {"a file with other hard links", "",
         [](const std::wstring &dir, const std::wstring &outside) {
             CreateHardLinkW(longForm(join(dir, L"output.txt")).c_str(),
                             longForm(join(outside, L"file")).c_str(), nullptr);
             return join(dir, L"output.txt");
         },
         "has other hard links", "target"},
        {"a folder", "",
         [](const std::wstring &dir, const std::wstring &) {
             makeFolder(join(dir, L"output.txt"));
             return join(dir, L"output.txt");
         },
         "is not a regular file", ""},
        {"a reparse point of another tag", "other",
         [](const std::wstring &dir, const std::wstring &) {
             writeFile(join(dir, L"output.txt"), "old ");
             makeOtherReparsePoint(join(dir, L"output.txt"));
             return join(dir, L"output.txt");
         },
         "is not a regular file", ""},
        {"an AF_UNIX socket", "socket",
         [](const std::wstring &dir, const std::wstring &) {
             makeUnixSocket(join(dir, L"output.txt"));
             return join(dir, L"output.txt");
         },
         "is not a regular file", ""},
        {"a symbolic link to a file outside", "symlink",
         [](const std::wstring &dir, const std::wstring &outside) {
             makeSymlink(join(dir, L"output.txt"), join(outside, L"file"), false);
             return join(dir, L"output.txt");
         },
         "is a link", ""},
        {"a symbolic link to a folder outside", "symlink",
         [](const std::wstring &dir, const std::wstring &outside) {
             makeSymlink(join(dir, L"output.txt"), outside, true);
             return join(dir, L"output.txt");
         },
         "is a link", ""},
    };
    for (const AppendCase &c : appends) {
        addRow("output.txt opened to append: " + c.name, [c](Row &row) {
            if (!c.needs.empty() && !need(row, c.needs))
                return;
            const std::wstring outside = join(row.dir, L"outside");
            makeFolder(outside);
            writeFile(join(outside, L"file"), "target");
            const std::wstring path = c.plant(row.dir, outside);
            const std::vector<std::wstring> before = snapshot(row.dir);
            const WinFiles::Opened held = WinFiles::openAnchor(row.dir);
            WinFiles::WritableFile output = WinFiles::openForAppend(held.self.get(), L"output.txt");
            if (!c.reason.empty()) {
                // A refusal must set refused, give no handle and the exact reason, and leave the
                // tree as it was.
                row.check(!output.handle && output.refused && narrow(output.reason) == c.reason,
                          "answered \"" + narrow(output.reason) + "\"");
                row.check(snapshot(row.dir) == before, "the tree changed");
                return;
            }
            row.check(output.handle && !output.refused && writeTo(output.handle.get(), "line"),
                      "not opened: " + narrow(output.reason));
            output.handle.reset();
            // The content is read back by path, so "old line" shows the write was appended to the
            // existing file, not made over it.
            row.check(readFile(path) == c.content, "it holds \"" + readFile(path) + "\"");
            row.check(readFile(join(outside, L"file")) == "target", "the file outside changed");
        });
    }

    // The folder is held, then moved away and a link put at its name that leads to a folder
    // holding the same names: the file is made in the held folder, and nothing the link leads
    // to is created, appended to or replaced.
    struct AboveCase
    {
        std::string name;
        std::wstring file;
        // Written into the held folder before it is moved.
        std::string old; // what the held folder's file holds before; empty: no file
        // The core's call under test, given the held folder's handle.
        std::function<WinFiles::WritableFile(HANDLE folder)> act;
    };
    // No old del.bat: Wine deletes an entry by the path it had when it was opened, which in a
    // moved folder names nothing (the disposal answered as done, the entry stays).
    const std::vector<AboveCase> above = {
        {"del.bat created", L"del.bat", "",
         [](HANDLE folder) { return WinFiles::createNew(folder, L"del.bat"); }},
        {"output.txt appended to", L"output.txt", "old ",
         [](HANDLE folder) { return WinFiles::openForAppend(folder, L"output.txt"); }},
    };
    // Numbers are handed out at registration, 1 and 2, matching the prepared links the rows move
    // away.
    int linkNumber = 0;
    for (const AboveCase &c : above) {
        const int number = ++linkNumber;
        addRow(c.name + " in a held folder swapped for a link", [c, number](Row &row) {
            const std::wstring folder = join(row.dir, L"install");
            const std::wstring away = join(row.dir, L"away");
            makeFolder(folder);
            if (!c.old.empty())
                writeFile(join(folder, c.file), c.old);
            // The folder is held before it is moved away and a link is put at its name.
            WinFiles::Opened held = WinFiles::openAnchor(folder);
            row.check(held.kind == Kind::Folder, "held as " + kindName(held.kind));
            row.check(MoveFileExW(longForm(folder).c_str(), longForm(away).c_str(), 0),
                      "not moved: " + message(GetLastError()));
            std::wstring target;
            if (!putLinkAt(row, folder, number, &target))
                return;
            // A file of the same name is put where the link leads, so a write that followed the
            // name would show there.
            writeFile(join(target, c.file), "theirs");
            const std::vector<std::wstring> before = snapshot(target);
            WinFiles::WritableFile file = c.act(held.self.get());
            row.check(file.handle && writeTo(file.handle.get(), "line"),
                      "not opened: " + narrow(file.reason));
            file.handle.reset();
            // The write must land in the held folder, now at away: "old line" for output.txt and
            // "line" for del.bat.
            row.check(readFile(join(away, c.file)) == c.old + "line",
                      "the held folder's file holds \"" + readFile(join(away, c.file)) + "\"");
            // What the link leads to must be unchanged, including the file of the same name.
            row.check(snapshot(target) == before, "what the link leads to changed");
        });
    }
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Usage errors and a sandbox that cannot be made exit with 2, kept apart from the 1 of failed
    // rows.
    if (argc < 2) {
        std::fputs("usage: tst_wincore <sandbox folder> [<Unix path outside every drive>]\n",
                   stderr);
        return 2;
    }
    g_sandbox = argv[1];
    if (argc > 2)
        g_outsideUnix = argv[2];
    if (!makeFolder(g_sandbox)) {
        std::fprintf(stderr, "tst_wincore: the sandbox %s cannot be made\n",
                     narrow(g_sandbox).c_str());
        return 2;
    }
    // stdout is unbuffered, so each row's line appears at once, also when a later row hangs or
    // crashes.
    setvbuf(stdout, nullptr, _IONBF, 0);

    // Registration order is run order, and the rows' folders are numbered in it.
    addKindRows();
    addNameRows();
    addListingRows();
    addLinkInTreeRows();
    addSwapRows();
    addObserverRows();
    addWalkRows();
    addAnswerRows();
    addRemoveFileRows();
    addHandleRows();
    addLongPathRows();
    addDeepRows();
    addFinalPathRows();
    addAnchorRows();
    addWritableFileRows();

    int passed = 0;
    int skipped = 0;
    int failed = 0;
    std::map<std::string, int> skipReasons;
    int index = 0;
    for (const RowDefinition &definition : rows()) {
        Row row;
        char number[8];
        // Row folders are numbered 01, 02 and so on in run order; past 99 the number simply grows,
        // and 8 bytes hold it.
        std::snprintf(number, sizeof number, "%02d", ++index);
        // The ASCII digits are widened one by one into the folder name.
        row.dir = join(g_sandbox, std::wstring(number, number + std::strlen(number)));
        makeFolder(row.dir);
        const DWORD started = GetTickCount();
        definition.run(row);
        // Unsigned subtraction still gives the right span across a wrap of the tick count.
        const DWORD took = GetTickCount() - started;
        std::string line;
        // A failure outranks a skip: a row that failed any check counts as failed, even if it also
        // skipped.
        if (row.failed()) {
            ++failed;
            line = "FAIL  " + definition.name;
            for (const std::string &failure : row.failures())
                line += "\n        " + failure;
        } else if (row.skipped()) {
            ++skipped;
            ++skipReasons[row.skipReason()];
            line = "SKIP  " + definition.name + "\n        " + row.skipReason();
        } else {
            ++passed;
            line = "PASS  " + definition.name;
        }
        for (const std::string &note : row.notes())
            line += "\n        (" + note + ")";
        // Durations are shown only for rows that took a second or more.
        if (took >= 1000)
            line += "\n        (" + std::to_string(took) + " ms)";
        std::printf("%s\n", line.c_str());
    }
    std::printf("%d rows passed, %d skipped, %d failed\n", passed, skipped, failed);
    // 1 when any row failed, so a run with only passes and skips exits with 0.
    return failed ? 1 : 0;
}
