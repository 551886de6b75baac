#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/transfer/DownloadItem.h"

// The update-list fetch of a launcher built with a list key: the list and "<address>.sig"
// come in one batch, the list under a name of its own; only a list judged good is moved
// onto the update list's path. A refused list is deleted unread, so the last good list of
// this run (if any) stays where the update steps read it.
class SignedListFetch {
 public:
  enum class Outcome {
    Waiting,   // the other half has not arrived yet, or this item belongs to no fetch
    Accepted,  // the list is in place
    Failed,    // fetch failed or the list was refused: counts as a failed list fetch
  };

  SignedListFetch(std::string updateListPath, std::string localRecordPath);

  // One file of a fetch, for the download queue as an update-list item.
  struct Download {
    std::string url;
    std::string path;
    const char* note;  // tells the signature from the list when it arrives
    std::int64_t byteLimit;
  };

  // True when the launcher carries a key, so lists must come this way.
  bool Required() const { return key_.builtIn; }
  // A new fetch, replacing any earlier one: traces as every list fetch does, deletes what
  // an earlier fetch left and names the list's and the signature's downloads, list first.
  std::vector<Download> Begin(const std::string& updateListUrl);
  // Whether the queue took both; a fetch that was not queued whole waits for nothing.
  void Queued(bool both) { running_ = both; }
  // For each finished update-list item of the running batch (the window's thread).
  Outcome OnItemDone(const DownloadItem& item);

 private:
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
