/*
 * Builds the text of the box shown when one package keeps failing. It also decides, from the tick
 * when the failures began and the tick of the last answer, when that box is due.
 */
#include "launcher/update/flow/StuckDownload.h"

#include "launcher/update/flow/UpdatePrompts.h"

std::wstring StuckDownloadText(DownloadEnd end, const std::wstring& packageName, const std::wstring& gameDirectory) {
  std::wstring text = L"Zorvath更新失败:";
  std::wstring retry = L"\r\n重试:继续尝试下载";
  // The text is the prefix, then one reason chosen by how the last attempt ended, then a retry
  // line, then the back-to-login line, in that order.
  switch (end) {
    case DownloadEnd::NotOnServer:
      text += L"服务器上没有更新包" + packageName;
      break;
    case DownloadEnd::ServerRefused:
      text += L"服务器拒绝或无法提供更新包" + packageName;
      break;
    case DownloadEnd::NoAnswer:
    case DownloadEnd::LineFailed:
    case DownloadEnd::BodyCut:
      text += L"无法连接到更新服务器,更新包" + packageName + L"无法下载";
      break;
    case DownloadEnd::DiskFull:
      text += L"磁盘" + DriveName(gameDirectory) + L"空间已满,无法保存更新包" + packageName;
      // Only a full disk gets its own retry line, which tells the player to free room before
      // continuing.
      retry = L"\r\n重试:腾出空间后继续下载";
      break;
    case DownloadEnd::Insecure:
      text += L"无法与更新服务器建立可信的安全连接,更新包" + packageName + L"无法下载";
      break;
    // What the server sent was not the file, or it could not be kept.
    case DownloadEnd::UnusableAnswer:
    case DownloadEnd::NotTheFile:
    case DownloadEnd::PartUnusable:
    case DownloadEnd::NotWritten:
    // None and Done also land here, so every end value yields a reason line.
    case DownloadEnd::None:
    case DownloadEnd::Done:
      text += L"更新包" + packageName + L"多次下载都不完整";
      break;
  }
  return text + retry + kBackToLoginLine;
}

bool StuckDownloadWatch::ShouldAsk(std::uint64_t firstFailureTick, std::uint64_t now) const {
  if (firstFailureTick == 0) return false;
  // Counts from the later of the failure start and the last answer: with a period of 120000,
  // failures from 10000 and an answer at 150000, the box is not due until 270000.
  std::uint64_t since = firstFailureTick > answeredAt_ ? firstFailureTick : answeredAt_;
  // The now >= since test keeps the unsigned subtraction from wrapping when now is earlier than
  // since.
  return now >= since && now - since >= periodMs_;
}
