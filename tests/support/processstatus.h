#pragma once

#include <QtGlobal>

// What /proc tells of a process's memory and descriptors, for tests that bound them. The pid 0
// is this process.
namespace ProcessStatus {

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"), or -1 when it cannot be read.
qint64 memoryKiB(qint64 pid, const char *field);
// Starts the peak (VmHWM) afresh from the current resident size; false where the kernel
// does not allow it, and the peak then counts from the process's start.
bool resetPeak(qint64 pid = 0);
// The number of open descriptors, or -1 when /proc/<pid>/fd cannot be listed.
int openDescriptors(qint64 pid = 0);

} // namespace ProcessStatus
