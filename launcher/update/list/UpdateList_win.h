#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "launcher/update/list/UpdateListRules.h"

// The update list and the local record, read and written only through the profile-file
// functions, so their rules for sections, keys, comments and blanks apply.

// The temporary folder + kUpdateListFileName; the launcher's folder + kLocalRecordRelativePath.
bool GetUpdateListPath(std::string& path);
bool GetLocalRecordPath(std::string& path);

// One value (at most 1023 bytes); empty when the key is missing.
std::string ReadListValue(const std::string& file, const char* section, const std::string& key);
// Values of a numbered section "0", "1", ...: the list ends at the first missing or
// empty key, so entries after a gap are never seen.
std::vector<std::string> ReadNumberedValues(const std::string& file, const std::string& section);
// The group of the server in the list's `Versions` section; "All" when none is named.
std::string SelectVersionGroup(const std::string& updateListPath, const std::string& serverId);

// The tag recorded for entry `number` of a record section; empty when none is.
std::string ReadRecordedTag(const std::string& recordPath, const char* section, int number);
bool WriteRecordedTag(const std::string& recordPath, const char* section, int number, const std::string& tag);

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
