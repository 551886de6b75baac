#include "launcher/update/flow/ListFetch_win.h"

#include <windows.h>

#include <utility>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListVerification.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";

DownloadRequest ListRequest(const std::string& url, const std::string& target, std::int64_t byteBudget, int id) {
  DownloadRequest request(url, target);
  request.byteBudget = byteBudget;
  request.callerId = id;
  return request;
}

}  // namespace

ListFetch::ListFetch(std::string updateListPath, LocalRecord record, ListKey key)
    : key_(key),
      updateListPath_(std::move(updateListPath)),
      record_(std::move(record)),
      candidatePath_(updateListPath_ + kCandidateSuffix),
      signaturePath_(candidatePath_ + kSignatureSuffix) {}

std::vector<DownloadRequest> ListFetch::Begin(const std::string& updateListUrl) {
  TraceUpdateListDownload(updateListUrl, updateListPath_);
  running_ = false;
  Discard();
  listArrived_ = signatureArrived_ = false;
  std::vector<DownloadRequest> downloads{ListRequest(updateListUrl, candidatePath_, kMaxListBytes, kListDownloadId)};
  if (key_.builtIn) {
    downloads.push_back(
        ListRequest(updateListUrl + kSignatureSuffix, signaturePath_, kMaxSignatureBytes, kSignatureDownloadId));
  }
  return downloads;
}

ListFetch::Outcome ListFetch::OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list) {
  if (!running_) return Outcome::Waiting;
  const bool isSignature = item.request.callerId == kSignatureDownloadId;
  if (item.state != DownloadState::Done) {
    // A failed half ends the batch: the list counts as not fetched.
    running_ = false;
    if (isSignature) {
      ::OutputDebugStringA(("LoginTarn: update list refused (unsigned): " + signaturePath_).c_str());
    }
    Discard();
    return Outcome::Failed;
  }
  (isSignature ? signatureArrived_ : listArrived_) = true;
  if (!listArrived_ || (key_.builtIn && !signatureArrived_)) return Outcome::Waiting;
  running_ = false;
  return Judge(list);
}

ListFetch::Outcome ListFetch::Judge(std::unique_ptr<const UpdateListText>& list) {
  std::string bytes, der;
  if (!ReadSmallFile(candidatePath_, kMaxListBytes, bytes)) {
    Discard();
    return Outcome::Failed;
  }
  const bool hasSignature = key_.builtIn && ReadSmallFile(signaturePath_, kMaxSignatureBytes, der);
  // Launchers without a key never read it.
  std::optional<std::uint64_t> recordedSerial;
  std::uint64_t serial = 0;
  if (key_.builtIn && record_.HighestSerial(serial)) recordedSerial = serial;
  JudgedList judged = JudgeList(key_, bytes, hasSignature ? &der : nullptr, recordedSerial, TodayUtc(), candidatePath_);
  if (judged.verdict != ListVerdict::Accepted) {
    Discard();
    return Outcome::Failed;
  }
  list.reset(new UpdateListText(std::move(judged.text)));
  if (judged.raisesSerial) record_.RecordHighestSerial(judged.serial);
  FastSha256 digest;
  digest.Update(bytes.data(), bytes.size());
  acceptedDigest_ = Sha256Hex(digest.Finish());
  record_.ListAccepted(acceptedDigest_);
  // Kept where the list always was; nothing of the launcher reads it back.
  if (!::MoveFileExA(candidatePath_.c_str(), updateListPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    TraceFailure("MoveFileExA", updateListPath_.c_str());
  }
  Discard();
  return Outcome::Accepted;
}

void ListFetch::Discard() {
  ::DeleteFileA(candidatePath_.c_str());
  ::DeleteFileA(signaturePath_.c_str());
}

void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath) {
  ::OutputDebugStringA("DownloadUpdateList...");
  ::OutputDebugStringA(updateListUrl.c_str());
  ::OutputDebugStringA(updateListPath.c_str());
}
