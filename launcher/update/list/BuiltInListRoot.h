#pragma once

#include "launcher/update/list/RootFile.h"

// The root the launcher was built with (CMake setting LOGINTARN_LIST_ROOT).

// True when the build carries a root: every update list must then be signed by a threshold
// of the keys of the newest root of its chain.
bool ListRootBuiltIn();
// The root; false when none is built in or the built-in bytes are no root (the launcher then
// refuses every list rather than taking unsigned ones).
bool BuiltInListRoot(Root& root);
