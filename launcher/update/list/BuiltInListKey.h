#pragma once

#include "launcher/update/list/SignatureFormats.h"

// The public key the launcher was built with (CMake setting LOGINTARN_LIST_KEY).

// True when the build carries a key: every update list must then be signed with it.
bool ListKeyBuiltIn();
// The key's point; false when none is built in or the built-in text is no P-256 key (the
// launcher then refuses every list rather than taking unsigned ones).
bool BuiltInListKey(EcPoint& key);
