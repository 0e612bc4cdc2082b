// On Windows the calls of systemstatus.h are the system's own; nothing to define here.
#include "systemstatus.h"
