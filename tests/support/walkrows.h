#pragma once

// The tree walk's policy rows (platform/treewalk.h), written once and run by the native suite
// (tests/heldfolder) and the Wine program (tests/wincore) against their own primitives. Without
// Qt. A bench builds a small tree in a folder of its own, names entries by paths relative to it
// ("/" between the names) and provides:
//
//   void folder(path); void file(path); bool move(from, to); void erase(path)
//   void busyFile(path)      a file the removal cannot remove (here its folder is not the remover's
//                            to write; under Wine it is held open without delete sharing)
//   void pendingFile(path)   a file whose name stays a moment after its removal (under Wine held
//                            open with delete sharing for about 100 ms; here a plain file)
//   void at(path, action)    `action` runs each time the walk holds the folder `path`, before it
//                            acts on anything in it
//   bool remove(path)        the held folder `path` removed as the uninstaller removes one:
//                            its contents, then itself; true when it is gone
//   bool exists(path); int entered(path)
//   std::string reports()    what the walk reported, "path:Failure" each, " " between
//   void check(bool ok, what)

#include <string>
#include <utility>
#include <vector>

template <class Bench>
struct WalkRow
{
    const char *name;
    void (*run)(Bench &bench);
};

// top/a/b/busy, a file the removal cannot remove, two levels down; once the walk holds top/a/b,
// top/a is moved away and `put` ("folder", "file" or nothing) takes its name. Whatever went at
// the name, top/a was not emptied, so the removal is not done.
template <class Bench>
void failureInsideMovedAway(Bench &b, const std::string &put)
{
    b.folder("top");
    b.folder("top/a");
    b.folder("top/a/b");
    b.busyFile("top/a/b/busy");
    b.at("top/a/b", [&b, put] {
        if (b.exists("away"))
            return;
        b.move("top/a", "away");
        if (put == "folder")
            b.folder("top/a");
        else if (put == "file")
            b.file("top/a");
    });
    b.check(!b.remove("top"), "answered removed:" + b.reports());
    b.check(b.exists("away/b/busy"), "the busy file is gone");
    b.check(!b.exists("top/a"), "what took the name stayed");
    b.check(b.reports().find("top/a/b/busy:AccessDenied") != std::string::npos,
            "reported:" + b.reports());
}

template <class Bench>
std::vector<WalkRow<Bench>> walkRows()
{
    return {
        {"a folder with a failure inside, moved away and another put at its name, answers not "
         "removed",
         [](Bench &b) { failureInsideMovedAway(b, "folder"); }},
        {"a folder with a failure inside, moved away and a file put at its name, answers not "
         "removed",
         [](Bench &b) { failureInsideMovedAway(b, "file"); }},
        {"a folder not yet emptied, moved away before it is left, answers not removed",
         [](Bench &b) { failureInsideMovedAway(b, ""); }},
        {"a top folder whose child's name stays a moment goes after the wait",
         [](Bench &b) {
             b.folder("top");
             b.pendingFile("top/held");
             b.check(b.remove("top"), "not removed:" + b.reports());
             b.check(!b.exists("top"), "the top folder is still there");
         }},
        {"a nested folder whose child's name stays a moment goes after the wait",
         [](Bench &b) {
             b.folder("top");
             b.folder("top/nested");
             b.pendingFile("top/nested/held");
             b.check(b.remove("top"), "not removed:" + b.reports());
             b.check(!b.exists("top"), "the tree is still there");
         }},
        {"listed files gone before they are removed count as removed",
         [](Bench &b) {
             b.folder("top");
             b.folder("top/a");
             static const char *const files[] = {"top/f1", "top/f2", "top/f3", "top/f4",
                                                 "top/f5", "top/f6", "top/f7", "top/f8"};
             for (const char *file : files)
                 b.file(file);
             b.at("top/a", [&b] {
                 for (const char *file : files)
                     b.erase(file);
             });
             b.check(b.remove("top"), "not removed:" + b.reports());
             b.check(!b.exists("top"), "the tree is still there");
             b.check(b.reports().empty(), "reported:" + b.reports());
         }},
        {"a name whose folder is swapped every time is given up after 16 takes, reported once",
         [](Bench &b) {
             b.folder("top");
             b.folder("top/x");
             b.at("top/x", [&b] {
                 b.move("top/x", "away" + std::to_string(b.entered("top/x")));
                 b.folder("top/x");
             });
             b.check(!b.remove("top"), "answered removed");
             b.check(b.entered("top/x") == 16,
                     "x entered " + std::to_string(b.entered("top/x")) + " times");
             b.check(b.reports() == "top/x:NotEmpty top:NotEmpty", "reported:" + b.reports());
             b.check(b.exists("top/x"), "the last folder at the name is gone");
         }},
        {"a folder filled again while it is emptied is taken again and goes",
         [](Bench &b) {
             b.folder("top");
             b.folder("top/x");
             b.folder("top/x/sub");
             b.file("top/x/sub/f");
             b.at("top/x/sub", [&b] {
                 if (!b.exists("top/x/late") && b.entered("top/x/sub") == 1)
                     b.file("top/x/late");
             });
             b.check(b.remove("top"), "not removed:" + b.reports());
             b.check(!b.exists("top"), "the tree is still there");
             b.check(b.entered("top/x") == 2,
                     "x entered " + std::to_string(b.entered("top/x")) + " times");
         }},
    };
}
