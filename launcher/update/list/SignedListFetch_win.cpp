/*
 * Runs one signed update-list fetch as a two-item download batch: Begin clears leftovers and names
 * both downloads, Queued arms the fetch, and OnItemDone gathers the list and its signature before
 * judging them. The list lands under a candidate path and reaches the real update-list path only
 * once JudgeFetchedList accepts it. Each refusal or failed step deletes both downloaded files.
 */
#include "launcher/update/list/SignedListFetch_win.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/UpdateList_win.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";
constexpr char kSignatureNote[] = "signature";

}  // namespace

// With an update-list path P, the list downloads to "P.unverified" and its signature to that name
// plus kSignatureSuffix. These initializers read earlier members, so the members' declaration
// order must stay as it is.
SignedListFetch::SignedListFetch(std::string updateListPath, std::string localRecordPath)
    : key_(LoadBuiltInListKey()),
      updateListPath_(std::move(updateListPath)),
      localRecordPath_(std::move(localRecordPath)),
      candidatePath_(updateListPath_ + kCandidateSuffix),
      signaturePath_(candidatePath_ + kSignatureSuffix) {}

std::vector<SignedListFetch::Download> SignedListFetch::Begin(const std::string& updateListUrl) {
  TraceUpdateListDownload(updateListUrl, updateListPath_);
  // Disarmed first, so an item of an earlier batch that finishes before Queued answers Waiting
  // instead of counting toward this fetch.
  running_ = false;
  Discard();
  listArrived_ = signatureArrived_ = false;
  return {{updateListUrl, candidatePath_, nullptr, kMaxListBytes},
          {updateListUrl + kSignatureSuffix, signaturePath_, kSignatureNote, kMaxSignatureBytes}};
}

SignedListFetch::Outcome SignedListFetch::OnItemDone(const DownloadItem& item) {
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
  if (!listArrived_ || !signatureArrived_) return Outcome::Waiting;

  running_ = false;
  ListVerdict verdict = JudgeFetchedList(key_, candidatePath_, signaturePath_, localRecordPath_, TodayUtc());
  if (verdict != ListVerdict::Accepted) {
    Discard();
    return Outcome::Failed;
  }
  if (!::MoveFileExA(candidatePath_.c_str(), updateListPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    TraceFailure("MoveFileExA", updateListPath_.c_str());
    Discard();
    return Outcome::Failed;
  }
  ::DeleteFileA(signaturePath_.c_str());
  return Outcome::Accepted;
}

void SignedListFetch::Discard() {
  ::DeleteFileA(candidatePath_.c_str());
  ::DeleteFileA(signaturePath_.c_str());
}
