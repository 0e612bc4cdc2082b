#pragma once

#include <QByteArray>

#include <functional>

// Root may open, list and remove anything, so what happens when a folder cannot be opened or
// listed is shown by another user: `work` runs in a child process (forked from the test, so it
// holds the descriptors the test opened before) that has dropped root for the user "nobody",
// or keeps the test's own user when that is not root. Its answer comes back as bytes; `ran` is
// false when the child could not be started or ended without answering.
QByteArray runAsOtherUser(const std::function<QByteArray()> &work, bool *ran);
