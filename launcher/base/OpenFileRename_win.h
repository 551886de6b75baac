#pragma once

#include <windows.h>

#include <string>

// Renames a file through a handle opened with DELETE access, replacing what the new name
// holds: one call where a move by name opens the file once more. False with the system's
// error set when the system refused; the file then still has its old name and the handle
// stays usable, so the caller can close it and move it by name instead.
bool RenameOpenFile(HANDLE file, const std::wstring& newPath);
