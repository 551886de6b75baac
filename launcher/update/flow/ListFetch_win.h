#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/DownloadItem.h"

// The update-list fetch. The list (and, with a key built in, "<address>.sig") comes in one
// batch under names of its own. Once whole, its bytes are read once, judged (signature,
// serial, expiry) and parsed: that parsed list is what the update acts on. Only then is it
// put at the update list's path, for whoever else reads that file; the launcher never reads
// it back. A refused list is deleted unread.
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
  static bool IsListDownload(int callerId) { return callerId == kListDownloadId || callerId == kSignatureDownloadId; }

  ListFetch(std::string updateListPath, LocalRecord record, ListKey key = LoadBuiltInListKey());

  // True when the launcher carries a key, so lists must come signed.
  bool KeyBuiltIn() const { return key_.builtIn; }
  // The SHA-256 of the list accepted last (hex); empty before one is.
  const std::string& AcceptedListDigest() const { return acceptedDigest_; }
  // A new fetch, replacing any earlier one: traces as every list fetch does, deletes what an
  // earlier fetch left and asks for its downloads, list first.
  std::vector<DownloadRequest> Begin(const std::string& updateListUrl);
  // Whether the queue took them all; a fetch that was not queued whole waits for nothing.
  void Queued(bool all) { running_ = all; }
  // For each finished download of the fetch (the window's thread). When the list is accepted,
  // `list` holds it before anything else happens: only then is its serial recorded (and the
  // failed patches of any other list forgotten) and its file put in place.
  Outcome OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list);

 private:
  Outcome Judge(std::unique_ptr<const UpdateListText>& list);
  void Discard();

  ListKey key_;
  std::string updateListPath_;
  LocalRecord record_;
  std::string candidatePath_;
  std::string signaturePath_;
  std::string acceptedDigest_;
  bool running_ = false;
  bool listArrived_ = false;
  bool signatureArrived_ = false;
};

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
