// On Windows the DXGI calls of graphicsadapters.h are the system's own; nothing to define here.
#include "graphicsadapters.h"
