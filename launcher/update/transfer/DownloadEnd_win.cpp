#include "launcher/update/transfer/DownloadEnd_win.h"

#include <wininet.h>

bool IsLineError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return true;
    default:
      return false;
  }
}

DownloadEnd EndOfFileError(DWORD error, DownloadEnd otherwise) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DownloadEnd::DiskFull : otherwise;
}
