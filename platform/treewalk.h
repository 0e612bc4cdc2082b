#pragma once

// The removal of a tree below a held folder, without Qt: what both sides of the seam decide about
// a walk, written once over each side's few file primitives (heldfolder_posix.cpp: descriptors;
// winfiles.cpp: handles). A side is a class with these members:
//
//   types Ref (a handle, not owned), Folder (an entered folder, owned and movable), Name, Hint
//   (what a listing says of an entry; Hint() says nothing), Listing (size(), name(i), hint(i)),
//   Identity (==), Looked (what lies at a name, with its `identity`)
//   static constexpr bool pendingDeletes   a removed entry may keep its name a while
//   Ref ref(const Folder &)
//   Taken take(Ref parent, const Name &, Hint, Folder *entered, WalkFailure *, const Walk &)
//         a file or link at the name removed as itself, a folder opened (never through a link)
//   bool list(Folder &, Listing *, WalkFailure *)
//   Identity identity(Ref held)
//   Look look(Ref parent, const Name &, Looked *, WalkFailure *)   without following a link
//   Left removeEmptied(Ref parent, const Name &, Ref held, Looked &, WalkFailure *, const Walk &)
//   void wait(int turn)                    between "not empty" tries, where pendingDeletes
//   void entered(const Walk &)             a folder held, before anything in it is acted on
//   void failed(const Walk &, const Name *name, WalkFailure)   the one report
//
// The walk keeps a stack of held folders rather than calling itself per level: its stack use is
// flat at any depth and its memory grows with the depth only (each level keeps its own name).

#include <cstddef>
#include <utility>
#include <vector>

enum class WalkFailure {
    AccessDenied,
    NotEmpty,
    OutOfHandles, // no handle was left to enter it: the subtree stays
};

namespace TreeWalkSteps {

enum class Taken {
    Removed, // gone, or nothing was there
    Entered, // a folder, now held
    Changed, // what lies at the name changed between two opens: taken again
    Failed,
};
enum class Look { Present, Gone, Failed };
enum class Left {
    Removed, // gone, or nothing was there
    NotEmpty,
    Changed, // something else lies at the name since the look
    Failed,
};

} // namespace TreeWalkSteps

// How often an entry is taken again when what lies at its name keeps changing under the walk:
// bounded, so that a process swapping entries in a loop cannot keep a removal going for ever,
// and often enough that such a process rarely wins every time.
constexpr int walkAttemptsPerEntry = 16;
// Where the system keeps a removed entry's name while another process holds it open (or until
// the last handle closes), the tries of a folder that was emptied but still reports "not empty"
// are this many, with waits of 1, 2, 4 ... 512 ms between them: about a second in all.
constexpr int walkNotEmptyWaits = 10;

template <class Side>
class TreeWalk
{
public:
    using Ref = typename Side::Ref;
    using Folder = typename Side::Folder;
    using Name = typename Side::Name;
    using Hint = typename Side::Hint;
    using Listing = typename Side::Listing;
    using Taken = TreeWalkSteps::Taken;
    using Look = TreeWalkSteps::Look;
    using Left = TreeWalkSteps::Left;

    explicit TreeWalk(Side &side)
        : m_side(side)
    { }
    TreeWalk(const TreeWalk &) = delete;
    TreeWalk &operator=(const TreeWalk &) = delete;

    // Everything inside `contents` (a folder held by the caller and opened as `folder`, whose
    // listing it gives); true when it is empty.
    bool removeContents(Ref base, Folder contents)
    {
        m_levels.emplace_back();
        Level &level = m_levels.back();
        level.folder = std::move(contents);
        level.named = false;
        WalkFailure why = WalkFailure::AccessDenied;
        if (!m_side.list(level.folder, &level.listing, &why)) {
            report(nullptr, why);
            return false;
        }
        return walk(base);
    }

    // The entry `name` of `base` as what it is now, a folder with everything inside.
    bool removeEntry(Ref base, const Name &name, Hint hint)
    {
        const Outcome outcome = take(base, name, hint, 0, 0, true);
        return outcome == Pushed ? walk(base) : outcome == Gone;
    }

    // The emptied folder `held`, which the caller opened as `name` of `parent`, while that name
    // still names it; what took the name is left as it is.
    bool removeSelf(Ref parent, const Name &name, Ref held)
    {
        for (int waits = 0;; ++waits) {
            typename Side::Looked now;
            WalkFailure why = WalkFailure::AccessDenied;
            const Look look = m_side.look(parent, name, &now, &why);
            if (look != Look::Present)
                return look == Look::Gone;
            if (!(now.identity == m_side.identity(held)))
                return false;
            const Left left = m_side.removeEmptied(parent, name, held, now, &why, *this);
            if (left == Left::Removed)
                return true;
            if (left == Left::NotEmpty && mayWait(waits))
                continue;
            if (left != Left::Changed)
                m_side.failed(*this, nullptr, left == Left::NotEmpty ? WalkFailure::NotEmpty : why);
            return false;
        }
    }

    // The names from the walk's base to its innermost level, for a path text: `visit` is
    // called with each, the first level's included when it is an entry of the base.
    template <class Visit>
    void forEachName(Visit visit) const
    {
        for (const Level &level : m_levels) {
            if (level.named)
                visit(level.name);
        }
    }

private:
    struct Level
    {
        Folder folder;
        Listing listing;
        std::size_t next = 0;
        Name name; // its name in the folder below it on the stack
        bool named = true; // false for the caller's folder, whose contents alone go
        int attempt = 0; // how often its name was taken before
        int waits = 0; // how often it was found "not empty" once emptied
        bool emptied = true;
    };

    enum Outcome { Gone, Stayed, Pushed };

    bool mayWait(int waits)
    {
        if (!Side::pendingDeletes || waits >= walkNotEmptyWaits)
            return false;
        m_side.wait(waits);
        return true;
    }

    // The entry `name` of `parent`: a file or link goes at once, a folder is pushed to be
    // emptied; taken again while what lies at the name keeps changing, within the bound.
    // `emptied` is what the folder this name named before was (a retake carries it).
    Outcome take(Ref parent, const Name &name, Hint hint, int attempt, int waits, bool emptied)
    {
        for (; attempt < walkAttemptsPerEntry; ++attempt) {
            Folder entered;
            WalkFailure why = WalkFailure::AccessDenied;
            switch (m_side.take(parent, name, hint, &entered, &why, *this)) {
            case Taken::Removed:
                return emptied ? Gone : Stayed;
            case Taken::Changed:
                hint = Hint();
                continue;
            case Taken::Failed:
                report(&name, why);
                return Stayed;
            case Taken::Entered:
                break;
            }
            m_levels.emplace_back();
            Level &level = m_levels.back();
            level.folder = std::move(entered);
            level.name = name;
            level.attempt = attempt;
            level.waits = waits;
            level.emptied = emptied;
            m_side.entered(*this);
            if (!m_side.list(level.folder, &level.listing, &why)) {
                report(nullptr, why);
                if (why == WalkFailure::OutOfHandles) {
                    // Left as it is: nothing in it is followed.
                    m_levels.pop_back();
                    return Stayed;
                }
                level.emptied = false; // it still goes if it is empty
            }
            return Pushed;
        }
        report(&name, WalkFailure::NotEmpty);
        return Stayed;
    }

    // Runs the stack to its end; `base` holds the first level. True when everything asked for
    // is gone.
    bool walk(Ref base)
    {
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.size()) {
                const std::size_t i = level.next++;
                const Ref folder = m_side.ref(level.folder);
                // Copied: the stack may grow under the reference.
                const Name name = level.listing.name(i);
                if (take(folder, name, level.listing.hint(i), 0, 0, true) == Stayed)
                    m_levels.back().emptied = false;
                continue;
            }
            if (!level.named)
                return level.emptied;
            const Outcome outcome = leave(base);
            if (outcome == Pushed)
                continue; // what took its name is walked in its place
            if (m_levels.empty())
                return outcome == Gone;
            if (outcome == Stayed)
                m_levels.back().emptied = false;
        }
    }

    // The innermost level, every entry taken, leaves the folder below it, but only while its
    // name still names it: what took the name meanwhile is taken again as what it is now.
    Outcome leave(Ref base)
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        const Ref parent = m_levels.empty() ? base : m_side.ref(m_levels.back().folder);
        // A folder one of whose entries stayed is not empty, also when no handle is left to
        // try: the subtree that stayed was reported where it was left.
        auto failure = [&done](WalkFailure why) {
            return !done.emptied && why == WalkFailure::OutOfHandles ? WalkFailure::NotEmpty : why;
        };
        int waits = done.waits;
        {
            typename Side::Looked now;
            WalkFailure why = WalkFailure::AccessDenied;
            switch (m_side.look(parent, done.name, &now, &why)) {
            case Look::Gone:
                return done.emptied ? Gone : Stayed;
            case Look::Failed:
                report(&done.name, failure(why));
                return Stayed;
            case Look::Present:
                break;
            }
            if (now.identity == m_side.identity(m_side.ref(done.folder))) {
                switch (m_side.removeEmptied(parent, done.name, m_side.ref(done.folder), now,
                                             &why, *this)) {
                case Left::Removed:
                    return done.emptied ? Gone : Stayed;
                case Left::Changed:
                    break; // swapped for something else after the look
                case Left::NotEmpty:
                    if (!done.emptied) {
                        report(&done.name, WalkFailure::NotEmpty);
                        return Stayed;
                    }
                    // Refilled while it was emptied, or its entries' names not yet gone.
                    if (Side::pendingDeletes) {
                        if (!mayWait(waits)) {
                            report(&done.name, WalkFailure::NotEmpty);
                            return Stayed;
                        }
                        ++waits;
                    }
                    break;
                case Left::Failed:
                    report(&done.name, failure(why));
                    return Stayed;
                }
            }
        }
        // Not the folder that was emptied, or emptied and filled again: the one that was held is
        // let go (left where it went) and the name taken once more, within the bound.
        done.folder = Folder();
        return take(parent, done.name, Hint(), done.attempt + 1, waits, done.emptied);
    }

    void report(const Name *name, WalkFailure failure) { m_side.failed(*this, name, failure); }

    Side &m_side;
    std::vector<Level> m_levels;
};
