#include "heldfolder.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <vector>

// What both sides of the remover share: path texts and the test hooks.

namespace {

struct RaceHookSlot
{
    QMutex mutex;
    HeldFolder::RaceHook hook;
    HeldFolder::MomentHook momentHook;
    std::atomic<bool> set {false};
    QStringList unreadableFinalPaths;
    std::atomic<bool> finalPathsHooked {false};
};

RaceHookSlot &raceHookSlot()
{
    static RaceHookSlot slot;
    return slot;
}

} // namespace

QString HeldFolder::path() const
{
    if (!m_path)
        return QString();
    if (!m_path->parent)
        return m_path->text;
    // Composed from the top down: first the lengths, then the text in one allocation.
    std::vector<const PathText *> levels;
    int length = 0;
    for (const PathText *level = m_path.get(); level; level = level->parent.get()) {
        levels.push_back(level);
        length += level->text.size() + 1;
    }
    QString text;
    text.reserve(length);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('/')))
            text += QLatin1Char('/');
        text += (*level)->text;
    }
    return text;
}

QString HeldFolder::childPath(const QString &name) const
{
    const QString folder = path();
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name)
                                             : QString(folder + QLatin1Char('/') + name);
}

HeldFolder::PathText::~PathText()
{
    // The levels above that only this one holds go one after the other here, so that letting go
    // of a deep folder's path text takes no stack in proportion to its depth.
    std::shared_ptr<const PathText> above = std::move(parent);
    while (above && above.use_count() == 1)
        above = std::move(above->parent);
}

void HeldFolder::setPath(const QString &path)
{
    m_path = std::make_shared<const PathText>(nullptr, path);
}

void HeldFolder::setChildPath(const HeldFolder &parent, const QString &name)
{
    m_path = std::make_shared<const PathText>(parent.m_path, name);
}

NativePath::FileIdentity HeldFolder::childIdentity(const QString &name) const
{
    Entry entry;
    entry.name = name;
    return childIdentity(entry);
}

HeldFolder::Kind HeldFolder::kind() const
{
    return m_kind;
}

QString HeldFolder::finalPath() const
{
    RaceHookSlot &slot = raceHookSlot();
    if (slot.finalPathsHooked.load(std::memory_order_relaxed)) {
        const QString text = path();
        QMutexLocker locker(&slot.mutex);
        if (slot.unreadableFinalPaths.contains(text))
            return QString();
    }
    return nativeFinalPath();
}

void HeldFolder::setUnreadableFinalPathsForTest(const QStringList &paths)
{
    RaceHookSlot &slot = raceHookSlot();
    QMutexLocker locker(&slot.mutex);
    slot.unreadableFinalPaths = paths;
    slot.finalPathsHooked.store(!paths.isEmpty());
}

bool HeldFolder::raceHookIsSet()
{
    return raceHookSlot().set.load(std::memory_order_relaxed);
}

void HeldFolder::setRaceHookForTest(RaceHook hook)
{
    RaceHookSlot &slot = raceHookSlot();
    QMutexLocker locker(&slot.mutex);
    slot.hook = std::move(hook);
    slot.set.store(slot.hook || slot.momentHook);
}

void HeldFolder::setMomentHookForTest(MomentHook hook)
{
    RaceHookSlot &slot = raceHookSlot();
    QMutexLocker locker(&slot.mutex);
    slot.momentHook = std::move(hook);
    slot.set.store(slot.hook || slot.momentHook);
}

void HeldFolder::raceCheckpoint(const QString &path, Moment moment)
{
    RaceHookSlot &slot = raceHookSlot();
    if (!slot.set.load(std::memory_order_relaxed))
        return;
    RaceHook hook;
    MomentHook momentHook;
    {
        QMutexLocker locker(&slot.mutex);
        if (moment == Held)
            hook = slot.hook;
        momentHook = slot.momentHook;
    }
    if (hook)
        hook(path);
    if (momentHook)
        momentHook(moment, path);
}
