// On Windows GetUserDefaultUILanguage is the system's own (kernel32); nothing to provide here.
#include "uilanguage.h"

static_assert(sizeof(LANGID) == 2, "a language id is one 16-bit word");
