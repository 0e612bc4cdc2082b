#include "reportdefine.h"

// The class exists for its meta-object: the enumerations' key names are looked up at run time.
