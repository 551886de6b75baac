#include "launcher/update/flow/ListFetch_win.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/UpdateList_win.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";
constexpr char kSignatureNote[] = "signature";

}  // namespace

ListFetch::ListFetch(std::string updateListPath, std::string localRecordPath, ListKey key)
    : key_(key),
      updateListPath_(std::move(updateListPath)),
      localRecordPath_(std::move(localRecordPath)),
      candidatePath_(updateListPath_ + kCandidateSuffix),
      signaturePath_(candidatePath_ + kSignatureSuffix) {}

std::vector<ListFetch::Download> ListFetch::Begin(const std::string& updateListUrl) {
  TraceUpdateListDownload(updateListUrl, updateListPath_);
  running_ = false;
  Discard();
  listArrived_ = signatureArrived_ = false;
  std::vector<Download> downloads{{updateListUrl, candidatePath_, nullptr, kMaxListBytes}};
  if (key_.builtIn) {
    downloads.push_back({updateListUrl + kSignatureSuffix, signaturePath_, kSignatureNote, kMaxSignatureBytes});
  }
  return downloads;
}

ListFetch::Outcome ListFetch::OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list) {
  if (!running_) return Outcome::Waiting;
  const bool isSignature = item.note == kSignatureNote;
  if (item.state != DownloadState::Done) {
    // A failed half ends the batch (the queue discards it): the list counts as not fetched.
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
  JudgedList judged =
      JudgeList(key_, bytes, hasSignature ? &der : nullptr, localRecordPath_, TodayUtc(), candidatePath_);
  if (judged.verdict != ListVerdict::Accepted) {
    Discard();
    return Outcome::Failed;
  }
  list.reset(new UpdateListText(std::move(judged.text)));
  if (judged.raisesSerial) RecordAcceptedSerial(localRecordPath_, judged.serial);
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
