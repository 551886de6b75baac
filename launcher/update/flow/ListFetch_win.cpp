#include "launcher/update/flow/ListFetch_win.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/SignatureLines.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";
constexpr char kRootSuffix[] = ".root";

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
      signaturePath_(candidatePath_ + kSignatureSuffix),
      rootPath_(candidatePath_ + kRootSuffix) {
  if (key_.rooted && key_.usable) chain_ = RootChain(key_.root);
}

std::vector<DownloadRequest> ListFetch::Begin(const std::string& updateListUrl) {
  TraceUpdateListDownload(updateListUrl, updateListPath_);
  running_ = false;
  Discard();
  listArrived_ = signatureArrived_ = false;
  listUrl_ = updateListUrl;
  walking_ = rootDue_ = false;
  std::vector<DownloadRequest> downloads{ListRequest(updateListUrl, candidatePath_, kMaxListBytes, kListDownloadId)};
  if (key_.rooted) {
    downloads.push_back(ListRequest(updateListUrl + kListSignaturesSuffix, signaturePath_, kMaxListSignaturesBytes,
                                    kSignatureDownloadId));
    // A root that is no root walks nowhere: the list is refused as by a broken chain.
    walking_ = key_.usable;
    walkEnd_ = key_.usable ? RootWalkEnd::Complete : RootWalkEnd::Broken;
    chain_.BeginWalk();
    if (walking_) downloads.push_back(RootRequest());
  } else if (key_.builtIn) {
    downloads.push_back(
        ListRequest(updateListUrl + kSignatureSuffix, signaturePath_, kMaxSignatureBytes, kSignatureDownloadId));
  }
  return downloads;
}

DownloadRequest ListFetch::RootRequest() const {
  DownloadRequest request =
      ListRequest(RootAddress(listUrl_, chain_.NextVersion()), rootPath_, kMaxRootFileBytes, kRootDownloadId);
  request.tryOnce = true;
  return request;
}

DownloadRequest ListFetch::NextRoot() {
  rootDue_ = false;
  ::DeleteFileA(rootPath_.c_str());
  return RootRequest();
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
    const RootStep step = chain_.Step(bytes, verifier);
    if (step == RootStep::Accepted) {
      rootDue_ = true;
    } else {
      char text[160];
      std::snprintf(text, sizeof text, "LoginTarn: root %llu refused (%s)",
                    static_cast<unsigned long long>(chain_.NextVersion()), RootStepName(step));
      ::OutputDebugStringA(text);
      walkEnd_ = chain_.Broken() ? RootWalkEnd::Broken : RootWalkEnd::Unfinished;
      walking_ = false;
    }
  }
  ::DeleteFileA(rootPath_.c_str());
  // Roots taken stay taken, whatever the list turns out to be.
  record_.RecordNewestRootVersion(chain_.Newest().version);
}

ListFetch::Outcome ListFetch::OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list) {
  if (!running_) return Outcome::Waiting;
  if (item.request.callerId == kRootDownloadId) {
    if (!walking_ || rootDue_) return Outcome::Waiting;
    OnRootDone(item);
    if (walking_ || !listArrived_ || !signatureArrived_) return Outcome::Waiting;
    running_ = false;
    return Judge(list);
  }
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
  if (!listArrived_ || (key_.builtIn && !signatureArrived_) || walking_) return Outcome::Waiting;
  running_ = false;
  return Judge(list);
}

ListFetch::Outcome ListFetch::Judge(std::unique_ptr<const UpdateListText>& list) {
  std::string bytes, der;
  if (!ReadSmallFile(candidatePath_, kMaxListBytes, bytes)) {
    Discard();
    return Outcome::Failed;
  }
  const bool hasSignature =
      key_.builtIn && ReadSmallFile(signaturePath_, key_.rooted ? kMaxListSignaturesBytes : kMaxSignatureBytes, der);
  // Launchers without a key never read it.
  std::optional<std::uint64_t> recordedSerial;
  std::uint64_t serial = 0;
  if (key_.builtIn && record_.HighestSerial(serial)) recordedSerial = serial;
  RootState roots;
  if (key_.rooted && key_.usable) roots = {&chain_.Newest(), walkEnd_, record_.NewestRootVersion()};
  JudgedList judged =
      JudgeList(key_, bytes, hasSignature ? &der : nullptr, recordedSerial, TodayUtc(), candidatePath_, roots);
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
  ::DeleteFileA(rootPath_.c_str());
}

void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath) {
  ::OutputDebugStringA("DownloadUpdateList...");
  ::OutputDebugStringA(updateListUrl.c_str());
  ::OutputDebugStringA(updateListPath.c_str());
}
