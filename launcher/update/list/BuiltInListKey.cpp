/*
 * Reads the list key compiled into the build. It is present when its text is non-empty, and it is
 * parsed from PEM to a point only when asked for.
 */
#include "launcher/update/list/BuiltInListKey.h"

#include "ListKey.h"

bool ListKeyBuiltIn() { return kListKeyPem[0] != '\0'; }

bool BuiltInListKey(EcPoint& key) { return ListKeyBuiltIn() && PublicKeyFromPem(kListKeyPem, key); }
