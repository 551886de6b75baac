#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/list/UpdateListText.h"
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

  // One file of a fetch, for the download queue as an update-list item.
  struct Download {
    std::string url;
    std::string path;
    const char* note;  // tells the signature from the list when it arrives
    std::int64_t byteLimit;
  };

  ListFetch(std::string updateListPath, std::string localRecordPath, ListKey key = LoadBuiltInListKey());

  // True when the launcher carries a key, so lists must come signed.
  bool KeyBuiltIn() const { return key_.builtIn; }
  // A new fetch, replacing any earlier one: traces as every list fetch does, deletes what an
  // earlier fetch left and names its downloads, list first.
  std::vector<Download> Begin(const std::string& updateListUrl);
  // Whether the queue took them all; a fetch that was not queued whole waits for nothing.
  void Queued(bool all) { running_ = all; }
  // For each finished update-list item of the running batch (the window's thread). When the
  // list is accepted, `list` holds it before anything else happens: only then is its serial
  // recorded and its file put in place.
  Outcome OnItemDone(const DownloadItem& item, std::unique_ptr<const UpdateListText>& list);

 private:
  Outcome Judge(std::unique_ptr<const UpdateListText>& list);
  void Discard();

  ListKey key_;
  std::string updateListPath_;
  std::string localRecordPath_;
  std::string candidatePath_;
  std::string signaturePath_;
  bool running_ = false;
  bool listArrived_ = false;
  bool signatureArrived_ = false;
};
