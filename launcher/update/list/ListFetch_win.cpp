/*
 * Drives the fetch of one update list as a batch of downloads. The batch holds the list (saved to
 * a candidate path), its signature file when a key is built in, and, with a root chain, the
 * chain's roots one at a time. Begin returns the downloads, and each finished item goes to
 * OnItemDone. OnItemDone walks the chain through OnRootDone and NextRoot, and once the list, the
 * signature and the walk are all done, Judge verifies the list. Only an accepted list is moved to
 * the list's usual path; the candidate, signature and root files are deleted at every end.
 */
#include "launcher/update/list/ListFetch_win.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureLines.h"
#include "launcher/update/list/UpdateList_win.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";
constexpr char kSignatureNote[] = "signature";
constexpr char kRootNote[] = "root";
constexpr char kRootSuffix[] = ".root";

}  // namespace

// The signature and root files sit next to the candidate, so Discard can remove every leftover by
// its fixed path.
ListFetch::ListFetch(std::string updateListPath, std::string localRecordPath, ListKey key)
    : key_(key),
      updateListPath_(std::move(updateListPath)),
      localRecordPath_(std::move(localRecordPath)),
      candidatePath_(updateListPath_ + kCandidateSuffix),
      signaturePath_(candidatePath_ + kSignatureSuffix),
      rootPath_(candidatePath_ + kRootSuffix) {
  // The chain starts from the built-in root only when that root is present and usable; otherwise
  // chain_ keeps its default.
  if (key_.rooted && key_.usable) chain_ = RootChain(key_.root);
}

std::vector<ListFetch::Download> ListFetch::Begin(const std::string& updateListUrl) {
  TraceUpdateListDownload(updateListUrl, updateListPath_);
  running_ = false;
  // Leftovers of an earlier batch are deleted and its arrivals forgotten before the new downloads
  // are listed.
  Discard();
  listArrived_ = signatureArrived_ = false;
  listUrl_ = updateListUrl;
  // The list itself is always the first download, capped at kMaxListBytes.
  std::vector<Download> downloads{{updateListUrl, candidatePath_, nullptr, kMaxListBytes, kUpdateListItem}};
  walking_ = rootDue_ = false;
  // A rooted key fetches the signatures file and walks the chain, and a plain built-in key fetches
  // one signature. With no key, only the list is fetched.
  if (key_.rooted) {
    downloads.push_back({updateListUrl + kListSignaturesSuffix, signaturePath_, kSignatureNote, kMaxListSignaturesBytes,
                         kUpdateListItem});
    // A root that is no root walks nowhere: the list is refused as by a broken chain.
    walking_ = key_.usable;
    walkEnd_ = key_.usable ? RootWalkEnd::Complete : RootWalkEnd::Broken;
    chain_.BeginWalk();
    // Only one root is fetched at a time; the next one is asked for through NextRoot after each
    // accepted step.
    if (walking_) downloads.push_back(RootDownload());
  } else if (key_.builtIn) {
    downloads.push_back(
        {updateListUrl + kSignatureSuffix, signaturePath_, kSignatureNote, kMaxSignatureBytes, kUpdateListItem});
  }
  return downloads;
}

ListFetch::Download ListFetch::RootDownload() const {
  // The address comes from the list's URL and the version the chain expects next. Every root lands
  // at the same rootPath_.
  return {RootAddress(listUrl_, chain_.NextVersion()), rootPath_, kRootNote, kMaxRootFileBytes, kRootFileItem};
}

ListFetch::Download ListFetch::NextRoot() {
  // Clearing rootDue_ lets the next root's completion be handled again.
  rootDue_ = false;
  ::DeleteFileA(rootPath_.c_str());
  return RootDownload();
}

void ListFetch::OnRootDone(const DownloadItem& item) {
  std::string bytes;
  if (item.state != DownloadState::Done) {
    // Only the server's word that it has no such root ends the chain; anything else leaves
    // it unfinished, and the list unjudged.
    walkEnd_ = item.end == DownloadEnd::NotOnServer ? RootWalkEnd::Complete : RootWalkEnd::Unfinished;
    walking_ = false;
  } else if (!ReadSmallFile(rootPath_, kMaxRootFileBytes, bytes)) {
    walkEnd_ = RootWalkEnd::Unfinished;
    walking_ = false;
  } else {
    SystemSignatureVerifier verifier;
    // An accepted root sets rootDue_, which holds back further root items until NextRoot asks for
    // the next version.
    const RootStep step = chain_.Step(bytes, verifier);
    if (step == RootStep::Accepted) {
      rootDue_ = true;
    } else {
      char text[160];
      std::snprintf(text, sizeof text, "LoginTarn: root %llu refused (%s)",
                    static_cast<unsigned long long>(chain_.NextVersion()), RootStepName(step));
      ::OutputDebugStringA(text);
      // A refusal ends the walk; whether it counts as broken or only unfinished depends on the
      // chain's state.
      walkEnd_ = chain_.Broken() ? RootWalkEnd::Broken : RootWalkEnd::Unfinished;
      walking_ = false;
    }
  }
  ::DeleteFileA(rootPath_.c_str());
  // Roots taken stay taken, whatever the list turns out to be.
  RecordRootVersion(localRecordPath_, chain_.Newest().version);
}

ListFetch::Outcome ListFetch::OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list) {
  // Items that finish while no batch is running are ignored.
  if (!running_) return Outcome::Waiting;
  if (item.note == kRootNote) {
    // A root item counts only while the walk runs and no next root is due.
    if (!walking_ || rootDue_) return Outcome::Waiting;
    OnRootDone(item);
    // The end of the walk judges the list only if both halves have already arrived; otherwise the
    // arrival of the last half does.
    if (walking_ || !listArrived_ || !signatureArrived_) return Outcome::Waiting;
    running_ = false;
    return Judge(list);
  }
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
  // Without a built-in key the signature is not waited for; with a root chain the list also waits
  // for the walk to end.
  if (!listArrived_ || (key_.builtIn && !signatureArrived_) || walking_) return Outcome::Waiting;
  running_ = false;
  return Judge(list);
}

ListFetch::Outcome ListFetch::Judge(std::unique_ptr<const UpdateListText>& list) {
  std::string bytes, der;
  // The candidate is read back whole under the same cap as its download; an unreadable file fails
  // the fetch.
  if (!ReadSmallFile(candidatePath_, kMaxListBytes, bytes)) {
    Discard();
    return Outcome::Failed;
  }
  // A missing or unreadable signature file is passed to JudgeList as no signature.
  const bool hasSignature =
      key_.builtIn && ReadSmallFile(signaturePath_, key_.rooted ? kMaxListSignaturesBytes : kMaxSignatureBytes, der);
  RootState roots;
  // Roots are handed over only with a usable rooted key: the newest accepted root and how the walk
  // ended.
  if (key_.rooted && key_.usable) roots = {&chain_.Newest(), walkEnd_};
  JudgedList judged =
      JudgeList(key_, bytes, hasSignature ? &der : nullptr, localRecordPath_, TodayUtc(), candidatePath_, roots);
  if (judged.verdict != ListVerdict::Accepted) {
    Discard();
    return Outcome::Failed;
  }
  list.reset(new UpdateListText(std::move(judged.text)));
  // The serial is recorded only when the judgement says it raises the recorded one.
  if (judged.raisesSerial) RecordAcceptedSerial(localRecordPath_, judged.serial);
  // Kept where the list always was; nothing of the launcher reads it back.
  if (!::MoveFileExA(candidatePath_.c_str(), updateListPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // A failed move is only traced, since the list in memory is already accepted.
    TraceFailure("MoveFileExA", updateListPath_.c_str());
  }
  // When the move succeeded, the candidate is already gone and only the signature and root files
  // remain to delete.
  Discard();
  return Outcome::Accepted;
}

void ListFetch::Discard() {
  ::DeleteFileA(candidatePath_.c_str());
  ::DeleteFileA(signaturePath_.c_str());
  ::DeleteFileA(rootPath_.c_str());
}
