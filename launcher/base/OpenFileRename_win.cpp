/*
 * Builds a variable-length FILE_RENAME_INFO for the new path and hands it to
 * SetFileInformationByHandle in one call.
 */
#include "launcher/base/OpenFileRename_win.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

bool RenameOpenFile(HANDLE file, const std::wstring& newPath) {
  std::size_t nameBytes = newPath.size() * sizeof(wchar_t);
  // Room for the header up to FileName, the path's bytes and one wide zero: a 10-character path
  // adds 20 + 2 bytes.
  std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t);
  if (newPath.empty() || nameBytes > MAXDWORD || size > MAXDWORD) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Kept in 8-byte units for the structure's alignment.
  std::unique_ptr<unsigned long long[]> block(new (std::nothrow) unsigned long long[(size + 7) / 8]());
  if (!block) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The value-initialised block already supplies the zero after the copied name.
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.get());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, newPath.c_str(), nameBytes);
  return ::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(size)) != FALSE;
}
