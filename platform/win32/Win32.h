#pragma once

// The one way into <windows.h> for this backend. The portable headers come first: windows.h
// defines some of their names (SHIFTJIS_CHARSET) as macros of the same value, which would break
// their declarations if it came before them.
#include "platform/Forms.h"
// Keep this line between them so that the include sorter leaves the order alone.
#include <windows.h>
