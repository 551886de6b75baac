#include "launcher/update/flow/StuckDownload.h"

#include "launcher/update/flow/UpdatePrompts.h"
#include "launcher/update/transfer/DownloadItem.h"

namespace {

// System errors as the platform numbers them; this file stays portable.
constexpr std::uint32_t kErrorHandleDiskFull = 39;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kInternetTimeout = 12002;
constexpr std::uint32_t kInternetNameNotResolved = 12007;
constexpr std::uint32_t kInternetCannotConnect = 12029;
constexpr std::uint32_t kInternetConnectionAborted = 12030;
constexpr std::uint32_t kInternetConnectionReset = 12031;
constexpr std::uint32_t kHttpInvalidServerResponse = 12152;
// Certificates and secure connections.
constexpr std::uint32_t kSecCertDateInvalid = 12037;
constexpr std::uint32_t kSecCertCnInvalid = 12038;
constexpr std::uint32_t kHttpsToHttpOnRedirect = 12040;
constexpr std::uint32_t kClientAuthCertNeeded = 12044;
constexpr std::uint32_t kInvalidCa = 12045;
constexpr std::uint32_t kSecCertErrors = 12055;
constexpr std::uint32_t kSecCertNoRevocation = 12056;
constexpr std::uint32_t kSecCertRevocationFailed = 12057;
constexpr std::uint32_t kSecurityChannelError = 12157;
constexpr std::uint32_t kSecInvalidCert = 12169;
constexpr std::uint32_t kSecCertRevoked = 12170;
constexpr std::uint32_t kSecCertWeakSignature = 12180;

bool IsSecurityError(std::uint32_t error) {
  switch (error) {
    case kSecCertDateInvalid:
    case kSecCertCnInvalid:
    case kHttpsToHttpOnRedirect:
    case kClientAuthCertNeeded:
    case kInvalidCa:
    case kSecCertErrors:
    case kSecCertNoRevocation:
    case kSecCertRevocationFailed:
    case kSecurityChannelError:
    case kSecInvalidCert:
    case kSecCertRevoked:
    case kSecCertWeakSignature:
      return true;
    default:
      return false;
  }
}

bool IsConnectionError(std::uint32_t error) {
  switch (error) {
    case kInternetTimeout:
    case kInternetNameNotResolved:
    case kInternetCannotConnect:
    case kInternetConnectionAborted:
    case kInternetConnectionReset:
    case kHttpInvalidServerResponse:
      return true;
    default:
      return false;
  }
}

}  // namespace

DownloadTrouble ClassifyDownloadTrouble(std::int32_t code, std::int32_t httpStatus, std::uint32_t systemError) {
  if (systemError == kErrorDiskFull || systemError == kErrorHandleDiskFull) return DownloadTrouble::DiskFull;
  if (IsSecurityError(systemError)) return DownloadTrouble::Insecure;
  if (httpStatus == 404 || httpStatus == 410) return DownloadTrouble::NotOnServer;
  if (httpStatus == 403 || (httpStatus >= 500 && httpStatus <= 599)) return DownloadTrouble::ServerFails;
  // A body that arrived whole but proved not to be the file is the server's, not the line's.
  if (code == kDownloadShortBody && !IsConnectionError(systemError)) return DownloadTrouble::Other;
  // No answer at all, or an answer whose body the line then lost.
  if (httpStatus == 0 || IsConnectionError(systemError)) return DownloadTrouble::Unreachable;
  return DownloadTrouble::Other;
}

std::wstring StuckDownloadText(DownloadTrouble trouble, const std::wstring& packageName,
                               const std::wstring& gameDirectory) {
  std::wstring text = L"Zorvath更新失败:";
  std::wstring retry = L"\r\n重试:继续尝试下载";
  switch (trouble) {
    case DownloadTrouble::NotOnServer:
      text += L"服务器上没有更新包" + packageName;
      break;
    case DownloadTrouble::ServerFails:
      text += L"服务器拒绝或无法提供更新包" + packageName;
      break;
    case DownloadTrouble::Unreachable:
      text += L"无法连接到更新服务器,更新包" + packageName + L"无法下载";
      break;
    case DownloadTrouble::DiskFull:
      text += L"磁盘" + DriveName(gameDirectory) + L"空间已满,无法保存更新包" + packageName;
      retry = L"\r\n重试:腾出空间后继续下载";
      break;
    case DownloadTrouble::Insecure:
      text += L"无法与更新服务器建立可信的安全连接,更新包" + packageName + L"无法下载";
      break;
    case DownloadTrouble::Other:
      text += L"更新包" + packageName + L"多次下载都不完整";
      break;
  }
  return text + retry + kBackToLoginLine;
}

bool StuckDownloadWatch::ShouldAsk(std::uint64_t firstFailureTick, std::uint64_t now) const {
  if (firstFailureTick == 0) return false;
  std::uint64_t since = firstFailureTick > answeredAt_ ? firstFailureTick : answeredAt_;
  return now >= since && now - since >= periodMs_;
}
