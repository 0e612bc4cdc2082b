#pragma once

// Windows only: included by the Windows side of the seam.

#include "winfiles.h"

#include <QDir>
#include <QString>

// The final path of what `handle` holds, as the system names it now, with "/" separators and
// without the "\\?\" or "\\?\UNC\" prefix; empty when it cannot be read or lies on neither a
// drive letter nor a share.
inline QString finalPathOf(HANDLE handle)
{
    return QDir::fromNativeSeparators(QString::fromStdWString(WinFiles::finalPath(handle)));
}
