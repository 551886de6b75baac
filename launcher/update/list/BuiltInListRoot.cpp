/*
 * Reads the root compiled into the build as raw bytes. It is present when their count is non-zero,
 * and it is parsed only when asked for.
 */
#include "launcher/update/list/BuiltInListRoot.h"

#include <string>

#include "ListRoot.h"

bool ListRootBuiltIn() { return kListRootSize != 0; }

bool BuiltInListRoot(Root& root) {
  // ParseRoot's reason for refusing is dropped, so only success or failure reaches the caller.
  const char* why = "";
  return ListRootBuiltIn() &&
         ParseRoot(std::string(reinterpret_cast<const char*>(kListRootBytes), kListRootSize), root, why);
}
