/*
 * Maps how a download attempt ended to the trace's result code, and an HTTP status the attempt
 * could not use to the end it stands for.
 */
#include "launcher/update/transfer/DownloadEnd.h"

std::int32_t DownloadResultCode(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::None:
    case DownloadEnd::Done:
      return kDownloadOk;
    case DownloadEnd::BodyCut:
    case DownloadEnd::NotTheFile:
      return kDownloadShortBody;
    case DownloadEnd::NotWritten:
    case DownloadEnd::DiskFull:
      return kDownloadWriteFailed;
    case DownloadEnd::NoAnswer:
    case DownloadEnd::Insecure:
    case DownloadEnd::LineFailed:
    case DownloadEnd::NotOnServer:
    case DownloadEnd::ServerRefused:
    case DownloadEnd::UnusableAnswer:
    case DownloadEnd::PartUnusable:
      break;
  }
  // Every end grouped with the break above lands here as kDownloadFailed.
  return kDownloadFailed;
}

DownloadEnd EndOfRefusedStatus(std::int32_t httpStatus) {
  if (httpStatus == 0) return DownloadEnd::NoAnswer;
  if (httpStatus == 404 || httpStatus == 410) return DownloadEnd::NotOnServer;
  // Example: 503 lies in 500–599 and gives ServerRefused; 301 matches no test and gives
  // UnusableAnswer.
  if (httpStatus == 403 || (httpStatus >= 500 && httpStatus <= 599)) return DownloadEnd::ServerRefused;
  return DownloadEnd::UnusableAnswer;
}
