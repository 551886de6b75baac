#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/update/flow/ListServers.h"
#include "launcher/update/list/RootChain.h"
#include "launcher/update/list/UpdateListCheck_win.h"
#include "launcher/update/list/UpdateListText.h"
#include "launcher/update/record/LocalRecord_win.h"
#include "launcher/update/transfer/DownloadItem.h"

class DownloadQueue;

// The update-list fetch. The launcher knows one list address per download server, the
// operator's own first (ListServers.h says which are asked when). From each server asked, the
// list (and, with a key built in, "<address>.sig"; with a root, "<address>.sigs" and the next
// root of the chain) comes under names of its own, in the fetch's batch. With a root, each
// root that server has after it is asked of it, one after another, until it has none (404):
// only then is its list judged, by the newest root it gave. Once a server's list, signature
// and roots are in, its bytes are read once, judged (signatures, serial, expiry) and parsed:
// the first list accepted is what the update acts on, and the rest of the batch is dropped.
// Everything a list is judged by comes from the server that gave the list. A list refused, or
// a chain of roots that does not hold, is a stale or lying server's: its files are deleted
// unread and the next server asked. Only the accepted list is put at the update list's path,
// for whoever else reads that file; the launcher never reads it back.
class ListFetch {
 public:
  enum class Outcome {
    Waiting,   // nothing decided yet, or this item belongs to no fetch
    Accepted,  // the list is in use
    Failed,    // no server's list came or was accepted: counts as a failed list fetch
  };

  // The caller's ids of the fetch's downloads, three per server: below every id the flow gives
  // a package.
  static int ListDownloadId(int server) { return -1 - 3 * server; }
  static int SignatureDownloadId(int server) { return -2 - 3 * server; }
  static int RootDownloadId(int server) { return -3 - 3 * server; }
  static bool IsListDownload(int callerId) { return callerId < 0; }

  ListFetch(std::string updateListPath, LocalRecord record, ListKey key = LoadBuiltInListKey());

  // True when the launcher carries a key, so lists must come signed.
  bool KeyBuiltIn() const { return key_.builtIn; }
  // The SHA-256 of the list accepted last (hex); empty before one is.
  const std::string& AcceptedListDigest() const { return acceptedDigest_; }
  // The list addresses of the last fetch, the operator's own first.
  const std::vector<std::string>& Addresses() const { return addresses_; }
  // The server whose list was accepted last; -1 before any.
  int AcceptedServer() const { return accepted_; }
  // True from Start until a list is judged accepted or every server failed.
  bool Running() const { return running_; }
  // With a root: the version of the newest root taken in this run (from any server).
  std::uint64_t NewestRootVersion() const;

  // A new fetch in a new batch of `queue` (any earlier batch is discarded): traces as every list
  // fetch does, deletes what an earlier fetch left and asks the first server.
  void Start(DownloadQueue& queue, const std::vector<std::string>& listAddresses);
  // On a timer while the batch runs: another server is asked when the list is slow to start.
  void Tick(DownloadQueue& queue);
  // For each finished download of the fetch's batch (the window's thread). When the list is
  // accepted, `list` holds it before anything else happens: only then is its serial recorded
  // and its file put in place.
  Outcome OnItemDone(DownloadQueue& queue, const DownloadItem& item, std::unique_ptr<const UpdateListText>& list);
  // The queue was stopped for something else: nothing more of this fetch comes.
  void Abandon() { running_ = false; }

 private:
  struct Server {
    std::string listPath;
    std::string signaturePath;
    std::string rootPath;
    int listItem = -1;
    int signatureItem = -1;
    int rootItem = -1;
    bool listArrived = false;
    bool signatureArrived = false;
    // This server's walk from the chain the fetch began with: a root it gives that fails
    // breaks its chain, not the next server's.
    RootChain chain;
    bool walking = false;
    RootWalkEnd walkEnd = RootWalkEnd::Complete;
  };

  void Ask(DownloadQueue& queue, const std::vector<int>& servers);
  // Asks the server for the next root of its walk; false when the queue did not take it.
  bool AskRoot(DownloadQueue& queue, int server);
  // A root download of the server ended: its chain takes it, or its walk ends.
  void OnRootDone(int server, const DownloadItem& item);
  // Whether the server's list, signatures and walk are all in: its list may be judged.
  bool ReadyToJudge(const Server& server) const;
  // The server failed or lied: its downloads are dropped, its files deleted, the next asked.
  void Drop(DownloadQueue& queue, int server);
  Outcome Judge(int server, std::unique_ptr<const UpdateListText>& list);
  void Discard(const Server& server) const;
  void End(DownloadQueue& queue);

  ListKey key_;
  // The roots taken in this run, from the built-in one: a later fetch goes on from the newest.
  RootChain chain_;
  std::string updateListPath_;
  LocalRecord record_;
  std::vector<std::string> addresses_;
  std::vector<Server> servers_;
  ListServers choice_;
  std::string acceptedDigest_;
  bool running_ = false;
  int accepted_ = -1;
};

// Starts the update-list fetch from the launcher's list addresses (one or several, separated
// by ";").
void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& listAddresses);

// The three debugger lines every list fetch starts with.
void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath);
