#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/flow/ListServers.h"
#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/DownloadItem.h"

class DownloadQueue;

// The update-list fetch. The launcher knows one list address per download server, the
// operator's own first (ListServers.h says which are asked when). From each server asked, the
// list (and, with a key built in, "<address>.sig") comes under names of its own, in the
// fetch's batch. Once a server's pair is whole, its bytes are read once, judged (signature,
// serial, expiry) and parsed: the first list accepted is what the update acts on, and the rest
// of the batch is dropped. A list refused is a stale or lying server's: it is deleted unread
// and the next server asked. Only the accepted list is put at the update list's path, for
// whoever else reads that file; the launcher never reads it back.
class ListFetch {
 public:
  enum class Outcome {
    Waiting,   // nothing decided yet, or this item belongs to no fetch
    Accepted,  // the list is in use
    Failed,    // no server's list came or was accepted: counts as a failed list fetch
  };

  // The caller's ids of the fetch's downloads, two per server: below every id the flow gives a
  // package.
  static int ListDownloadId(int server) { return -1 - 2 * server; }
  static int SignatureDownloadId(int server) { return -2 - 2 * server; }
  static bool IsListDownload(int callerId) { return callerId < 0; }

  ListFetch(std::string updateListPath, LocalRecord record, ListKey key = LoadBuiltInListKey());

  // True when the launcher carries a key, so lists must come signed.
  bool KeyBuiltIn() const { return key_.builtIn; }
  // The list addresses of the last fetch, the operator's own first.
  const std::vector<std::string>& Addresses() const { return addresses_; }
  // The server whose list was accepted last; -1 before any.
  int AcceptedServer() const { return accepted_; }

  // A new fetch in a new batch of `queue` (any earlier batch is discarded): traces as every list
  // fetch does, deletes what an earlier fetch left and asks the first server.
  void Start(DownloadQueue& queue, const std::vector<std::string>& listAddresses);
  // On a timer while the batch runs: another server is asked when the list is slow to start.
  void Tick(DownloadQueue& queue);
  // For each finished download of the fetch's batch (the window's thread). When the list is
  // accepted, `list` holds it before anything else happens: only then is its serial recorded
  // and its file put in place.
  Outcome OnItemDone(DownloadQueue& queue, const DownloadItem& item, std::unique_ptr<const UpdateListText>& list);

 private:
  struct Server {
    std::string listPath;
    std::string signaturePath;
    int listItem = -1;
    int signatureItem = -1;
    bool listArrived = false;
    bool signatureArrived = false;
  };

  void Ask(DownloadQueue& queue, const std::vector<int>& servers);
  // The server failed or lied: its downloads are dropped, its files deleted, the next asked.
  void Drop(DownloadQueue& queue, int server);
  Outcome Judge(int server, std::unique_ptr<const UpdateListText>& list);
  void Discard(const Server& server) const;
  void End(DownloadQueue& queue);

  ListKey key_;
  std::string updateListPath_;
  LocalRecord record_;
  std::vector<std::string> addresses_;
  std::vector<Server> servers_;
  ListServers choice_;
  bool running_ = false;
  int accepted_ = -1;
};

// Starts the update-list fetch from the launcher's list addresses (one or several, separated
// by ";").
void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& listAddresses);

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
