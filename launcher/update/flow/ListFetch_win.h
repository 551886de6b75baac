#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/DownloadItem.h"

// The update-list fetch. The list (and, with a key built in, "<address>.sig"; with a root,
// "<address>.sigs" and the next root of the chain) comes in one batch under names of its own.
// With a root, each root the server has after it is fetched in a batch of its own, one after
// another, until the server has none (404): only then is the list judged, by the newest root.
// Once whole, its bytes are read once, judged (signatures, serial, expiry) and parsed: that
// parsed list is what the update acts on. Only then is it put at the update list's path, for
// whoever else reads that file; the launcher never reads it back. A refused list is deleted
// unread.
class ListFetch {
 public:
  enum class Outcome {
    Waiting,   // the other half has not arrived yet, or this item belongs to no fetch
    Accepted,  // the list is in use
    Failed,    // fetch failed or the list was refused: counts as a failed list fetch
  };

  // The caller's ids of the fetch's downloads: below every id the flow gives a package.
  static constexpr int kListDownloadId = -1;
  static constexpr int kSignatureDownloadId = -2;
  static constexpr int kRootDownloadId = -3;
  static bool IsListDownload(int callerId) {
    return callerId == kListDownloadId || callerId == kSignatureDownloadId || callerId == kRootDownloadId;
  }

  ListFetch(std::string updateListPath, LocalRecord record, ListKey key = LoadBuiltInListKey());

  // True when the launcher carries a key, so lists must come signed.
  bool KeyBuiltIn() const { return key_.builtIn; }
  // The SHA-256 of the list accepted last (hex); empty before one is.
  const std::string& AcceptedListDigest() const { return acceptedDigest_; }
  // True from Begin until the fetch's list is judged or its download failed.
  bool Running() const { return running_; }
  // With a root: the version of the newest root taken in this run.
  std::uint64_t NewestRootVersion() const { return chain_.Newest().version; }
  // A new fetch, replacing any earlier one: traces as every list fetch does, deletes what an
  // earlier fetch left and asks for its downloads, list first.
  std::vector<DownloadRequest> Begin(const std::string& updateListUrl);
  // Whether the queue took them all; a fetch that was not queued whole waits for nothing.
  void Queued(bool all) { running_ = all; }
  // With a root: the next root of the chain is to be fetched once the running batch has ended
  // (UM_QUEUE_DONE); its download, alone in its batch.
  bool NextRootDue() const { return running_ && rootDue_; }
  DownloadRequest NextRoot();
  // The queue was stopped for something else: nothing more of this fetch comes, and no root is
  // fetched for it any more.
  void Abandon() { running_ = rootDue_ = false; }
  // For each finished download of the fetch (the window's thread). When the list is accepted,
  // `list` holds it before anything else happens: only then is its serial recorded (and the
  // failed patches of any other list forgotten) and its file put in place.
  Outcome OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list);

 private:
  Outcome Judge(std::unique_ptr<const UpdateListText>& list);
  void Discard();
  DownloadRequest RootRequest() const;
  // A root download ended: the chain takes it, or the walk ends.
  void OnRootDone(const DownloadItem& item);

  ListKey key_;
  // The roots taken in this run, from the built-in one: a later fetch goes on from the newest.
  RootChain chain_;
  std::string listUrl_;
  bool walking_ = false;
  bool rootDue_ = false;
  RootWalkEnd walkEnd_ = RootWalkEnd::Complete;
  std::string updateListPath_;
  LocalRecord record_;
  std::string candidatePath_;
  std::string signaturePath_;
  std::string acceptedDigest_;
  std::string rootPath_;
  bool running_ = false;
  bool listArrived_ = false;
  bool signatureArrived_ = false;
};

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
