/*
 * Sorts WinINet and file-system error codes into a download's terms: a failed line, a secure
 * connection that could not be trusted, or a full disk, from which callers pick the DownloadEnd.
 */
#include "launcher/update/transfer/DownloadEnd_win.h"

#include <wininet.h>

namespace {

// Newer than the mingw-w64 headers.
constexpr DWORD kErrorInternetSecCertWeakSignature = INTERNET_ERROR_BASE + 180;

}  // namespace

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

bool IsSecurityError(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    // Matched through the local constant built on INTERNET_ERROR_BASE, so a weak certificate
    // signature counts as a security error even where the headers lack its name.
    case kErrorInternetSecCertWeakSignature:
      return true;
    default:
      return false;
  }
}

DownloadEnd EndOfFileError(DWORD error, DownloadEnd otherwise) {
  // Both full-disk codes give DiskFull; any other error keeps the caller's choice, such as
  // NotWritten after a failed move.
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? DownloadEnd::DiskFull : otherwise;
}
