#pragma once

#include <string>

#include "launcher/update/list/UpdateListRules.h"

// Where the update list and the local record live, and the record, read and written only
// through the profile-file functions. The list itself is read from its bytes
// (UpdateListText), never from its file.

// The temporary folder + kUpdateListFileName; the launcher's folder + kLocalRecordRelativePath.
bool GetUpdateListPath(std::string& path);
bool GetLocalRecordPath(std::string& path);

// One value of the record (at most 1023 bytes); empty when the key is missing.
std::string ReadRecordValue(const std::string& recordPath, const char* section, const std::string& key);
// The tag recorded for entry `number` of a record section; empty when none is.
std::string ReadRecordedTag(const std::string& recordPath, const char* section, int number);
bool WriteRecordedTag(const std::string& recordPath, const char* section, int number, const std::string& tag);

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
