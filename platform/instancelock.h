#pragma once

#include <QString>

// The lock that marks the process owning a single-instance id: an exclusive write lock on a
// file, taken without waiting and held until unlock() or destruction. The lock is compatible
// with the one other single-instance peers of the product take on the same file. The file is
// reached relative to its folder held open, and never through a link: a link or a file with other hard links at its name is removed
// as itself and the file created anew (a lock file that a running instance holds stays);
// anything else there but a regular file fails the lock. Each is logged.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &fileName);
    ~InstanceLock();

    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    bool tryLock();
    void unlock();

    // What scopes an id to this login: the user id on Unix, the session id on Windows, as
    // lower-case hexadecimal text.
    static QString scopeSuffix();

private:
    QString m_fileName;
    bool m_locked = false;
    void *m_handle = nullptr; // the lock's descriptor or mutex handle
    int m_fd = -1;
};
