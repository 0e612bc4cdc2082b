// On Windows the calls of win32api.h are the system's own; nothing to define here.
#include "win32api.h"
