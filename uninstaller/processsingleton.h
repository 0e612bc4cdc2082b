#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

// The one object of type T for the process: made by the first call (under a lock, so that
// concurrent first calls make exactly one), deleted when the process exits. Objects made this
// way are deleted in the reverse order of their first use.
template<typename T>
T *processSingleton()
{
    struct Owner
    {
        std::atomic<T *> object {nullptr};
        ~Owner() { delete object.load(std::memory_order_acquire); }
    };
    static QMutex mutex;
    static Owner owner;

    T *object = owner.object.load(std::memory_order_acquire);
    if (object)
        return object;
    QMutexLocker locker(&mutex);
    object = owner.object.load(std::memory_order_acquire);
    if (!object) {
        object = new T(nullptr);
        owner.object.store(object, std::memory_order_release);
    }
    return object;
}
