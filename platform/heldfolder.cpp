#include "heldfolder.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

// What both sides of the remover share: path texts and the test hook.

namespace {

struct RaceHookSlot
{
    QMutex mutex;
    HeldFolder::RaceHook hook;
    std::atomic<bool> set {false};
};

RaceHookSlot &raceHookSlot()
{
    static RaceHookSlot slot;
    return slot;
}

} // namespace

QString HeldFolder::childPath(const QString &name) const
{
    return m_path.endsWith(QLatin1Char('/')) ? QString(m_path + name)
                                             : QString(m_path + QLatin1Char('/') + name);
}

void HeldFolder::setRaceHookForTest(RaceHook hook)
{
    RaceHookSlot &slot = raceHookSlot();
    QMutexLocker locker(&slot.mutex);
    slot.set.store(bool(hook));
    slot.hook = std::move(hook);
}

void HeldFolder::raceCheckpoint(const QString &path)
{
    RaceHookSlot &slot = raceHookSlot();
    if (!slot.set.load(std::memory_order_relaxed))
        return;
    RaceHook hook;
    {
        QMutexLocker locker(&slot.mutex);
        hook = slot.hook;
    }
    if (hook)
        hook(path);
}
