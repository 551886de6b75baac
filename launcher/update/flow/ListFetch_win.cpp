/*
 * Runs the update-list fetch as one batch of a DownloadQueue. Start gives each server its own
 * candidate file names. Ask queues a server's list, its signature and its first root, while Tick
 * and OnItemDone report to the ListServers choice, which names the next server to ask. Each
 * finished download is traced back to its server by caller id and item index. A server's roots
 * come one download at a time, and its list is judged only once that walk ends. The first list
 * Judge accepts is moved to the update list path, and End then closes the batch and keeps the best
 * chain.
 */
#include "launcher/update/flow/ListFetch_win.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>

#include "launcher/base/FastSha256.h"
#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListSignature_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/list/RootFile.h"
#include "launcher/update/list/SignatureLines.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

// Candidates wait under this suffix beside the update list's path, so nothing is at that path
// until Judge accepts a list and moves it there.
constexpr char kCandidateSuffix[] = ".unverified";
constexpr char kRootSuffix[] = ".root";

// Every request carries its size limit and a caller id, and OnItemDone recovers the server and the
// kind of download from that id.
DownloadRequest ListRequest(const std::string& url, const std::string& target, std::int64_t byteBudget, int id) {
  DownloadRequest request(url, target);
  request.byteBudget = byteBudget;
  request.callerId = id;
  return request;
}

}  // namespace

ListFetch::ListFetch(std::string updateListPath, LocalRecord record, ListKey key)
    : key_(key), updateListPath_(std::move(updateListPath)), record_(std::move(record)) {
  if (key_.rooted && key_.usable) chain_ = RootChain(key_.root);
}

// Each server walks its own copy of chain_, so the newest root may be on any of them; the largest
// version among chain_ and all servers' chains is returned.
std::uint64_t ListFetch::NewestRootVersion() const {
  std::uint64_t newest = chain_.Newest().version;
  for (const Server& server : servers_) {
    if (server.chain.Newest().version > newest) newest = server.chain.Newest().version;
  }
  return newest;
}

void ListFetch::Start(DownloadQueue& queue, const std::vector<std::string>& listAddresses) {
  std::string joined;
  for (const std::string& address : listAddresses) joined += (joined.empty() ? "" : ";") + address;
  TraceUpdateListDownload(joined, updateListPath_);
  // The queue is stopped and the old servers' files are deleted before servers_ is reassigned,
  // because Discard needs the old paths to find those files.
  queue.Stop();
  running_ = false;
  for (const Server& server : servers_) Discard(server);
  // No address at all is asked as one that cannot be fetched: the fetch fails as any does.
  addresses_ = listAddresses.empty() ? std::vector<std::string>{std::string()} : listAddresses;
  servers_.assign(addresses_.size(), Server());
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    // Server 0's list goes to updateListPath_ + ".unverified" and server 2's to updateListPath_ +
    // ".unverified-2"; the signature and root names are built from that name.
    servers_[i].listPath = updateListPath_ + kCandidateSuffix + (i == 0 ? std::string() : "-" + std::to_string(i));
    servers_[i].signaturePath = servers_[i].listPath + (key_.rooted ? kListSignaturesSuffix : kSignatureSuffix);
    servers_[i].rootPath = servers_[i].listPath + kRootSuffix;
    // Each server walks from the roots this run took. A root that is no root, or a chain
    // broken earlier in the run, walks nowhere: the list is refused as by a broken chain.
    servers_[i].chain = chain_;
    servers_[i].chain.BeginWalk();
    servers_[i].walking = key_.rooted && key_.usable && !chain_.Broken();
    // Example: with a rooted key whose chain is already broken, walking is false and walkEnd is
    // Broken; with a key that has no root, walkEnd is Complete and no walk takes place.
    servers_[i].walkEnd = servers_[i].walking || !key_.rooted ? RootWalkEnd::Complete : RootWalkEnd::Broken;
    // What a killed run left under these names is no use to this fetch.
    Discard(servers_[i]);
  }
  choice_ = ListServers(static_cast<int>(servers_.size()));
  running_ = true;
  Ask(queue, choice_.Begin(::GetTickCount64()));
  // Ask drops each server whose requests the queue refused and asks the next one; when none is
  // left, the fetch ends at once and the queue is never started.
  if (choice_.AllDropped()) {
    running_ = false;
    return;
  }
  queue.Start();
}

void ListFetch::Ask(DownloadQueue& queue, const std::vector<int>& servers) {
  for (int index : servers) {
    Server& server = servers_[index];
    const std::string& address = addresses_[index];
    server.listItem = queue.Append(ListRequest(address, server.listPath, kMaxListBytes, ListDownloadId(index)));
    bool queued = server.listItem >= 0;
    // With a root, the .sigs file is queued, and so is the first root while the walk is on; with
    // only a built-in key, the .sig file is queued instead.
    if (queued && key_.rooted) {
      server.signatureItem = queue.Append(ListRequest(address + kListSignaturesSuffix, server.signaturePath,
                                                      kMaxListSignaturesBytes, SignatureDownloadId(index)));
      queued = server.signatureItem >= 0 && (!server.walking || AskRoot(queue, index));
    } else if (queued && key_.builtIn) {
      server.signatureItem = queue.Append(ListRequest(address + kSignatureSuffix, server.signaturePath,
                                                      kMaxSignatureBytes, SignatureDownloadId(index)));
      queued = server.signatureItem >= 0;
    }
    if (index > 0) ::OutputDebugStringA(("LoginTarn: update list also asked of " + address).c_str());
    // One refused request drops the whole server, and Drop may in turn ask the next server.
    if (!queued) Drop(queue, index);
  }
}

bool ListFetch::AskRoot(DownloadQueue& queue, int index) {
  // The previous root's file is deleted before the next root is asked for, so OnRootDone never
  // reads an earlier root under the same name.
  Server& server = servers_[index];
  ::DeleteFileA(server.rootPath.c_str());
  DownloadRequest request = ListRequest(RootAddress(addresses_[index], server.chain.NextVersion()), server.rootPath,
                                        kMaxRootFileBytes, RootDownloadId(index));
  request.tryOnce = true;
  server.rootItem = queue.Append(request);
  return server.rootItem >= 0;
}

void ListFetch::OnRootDone(int index, const DownloadItem& item) {
  Server& server = servers_[index];
  std::string bytes;
  if (item.state != DownloadState::Done) {
    // Only the server's word that it has no such root ends the chain; anything else leaves
    // it unfinished, and the list unjudged.
    server.walkEnd = item.end == DownloadEnd::NotOnServer ? RootWalkEnd::Complete : RootWalkEnd::Unfinished;
    server.walking = false;
  } else if (!ReadSmallFile(server.rootPath, kMaxRootFileBytes, bytes)) {
    server.walkEnd = RootWalkEnd::Unfinished;
    server.walking = false;
  } else {
    SystemSignatureVerifier verifier;
    const RootStep step = server.chain.Step(bytes, verifier);
    // A refused root ends the walk as Broken when the chain is now broken, and as Unfinished
    // otherwise; an accepted root keeps walking true so that OnItemDone asks for the next.
    if (step != RootStep::Accepted) {
      char text[160];
      std::snprintf(text, sizeof text, "LoginTarn: root %llu refused (%s)",
                    static_cast<unsigned long long>(server.chain.NextVersion()), RootStepName(step));
      ::OutputDebugStringA(text);
      server.walkEnd = server.chain.Broken() ? RootWalkEnd::Broken : RootWalkEnd::Unfinished;
      server.walking = false;
    }
  }
  ::DeleteFileA(server.rootPath.c_str());
  // Roots taken stay taken, whatever the list turns out to be: each is signed by the one
  // before it, whichever server gave it.
  record_.RecordNewestRootVersion(server.chain.Newest().version);
}

bool ListFetch::ReadyToJudge(const Server& server) const {
  return server.listArrived && (!key_.builtIn || server.signatureArrived) && !server.walking;
}

void ListFetch::Tick(DownloadQueue& queue) {
  if (!running_) return;
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    if (choice_.Live(static_cast<int>(i)) && queue.ItemStarted(servers_[i].listItem)) {
      choice_.Started(static_cast<int>(i));
    }
  }
  Ask(queue, choice_.Tick(::GetTickCount64()));
}

void ListFetch::Drop(DownloadQueue& queue, int index) {
  Server& server = servers_[index];
  if (server.listItem >= 0) queue.Drop(server.listItem);
  if (server.signatureItem >= 0) queue.Drop(server.signatureItem);
  if (server.rootItem >= 0) queue.Drop(server.rootItem);
  server.walking = false;
  Discard(server);
  Ask(queue, choice_.Drop(index, ::GetTickCount64()));
}

void ListFetch::End(DownloadQueue& queue) {
  running_ = false;
  // The other servers' downloads are of no use any more; one under way ends unseen.
  queue.EndBatch();
  // Judge has already moved an accepted list off its candidate name, so deleting every server's
  // files here leaves only the update list in place.
  for (const Server& server : servers_) Discard(server);
  // A later fetch goes on from the newest root a server gave; at the same root, from the
  // accepted server's chain, else from one not broken.
  auto rank = [this](int i) {
    return std::make_tuple(servers_[i].chain.Newest().version, i == accepted_, !servers_[i].chain.Broken());
  };
  // The tuples compare newest version first, then whether the server was accepted, then whether
  // its chain is unbroken, and ties keep the lower index. Example: two servers at version 5, one
  // broken and one not, with none accepted, give (5,false,false) and (5,false,true), so the second
  // chain is kept.
  int best = -1;
  for (int i = 0; i < static_cast<int>(servers_.size()); ++i) {
    if (best < 0 || rank(i) > rank(best)) best = i;
  }
  if (best >= 0 && key_.rooted && key_.usable) chain_ = servers_[best].chain;
}

ListFetch::Outcome ListFetch::OnItemDone(DownloadQueue& queue, const DownloadItem& item,
                                         std::unique_ptr<const UpdateListText>& list) {
  const int id = item.request.callerId;
  if (!running_ || !IsListDownload(id)) return Outcome::Waiting;
  // Each server has three ids, so (-id-1)/3 is its index: server 2's ids -7, -8 and -9 give 6/3,
  // 7/3 and 8/3, each 2 in integer division.
  const int index = (-id - 1) / 3;
  if (index >= static_cast<int>(servers_.size()) || !choice_.Live(index)) return Outcome::Waiting;
  Server& server = servers_[index];
  const bool isSignature = id == SignatureDownloadId(index), isRoot = id == RootDownloadId(index);
  // An item that is not the server's current one of its kind, such as an earlier root, is ignored.
  if (item.index != (isRoot ? server.rootItem : isSignature ? server.signatureItem : server.listItem)) {
    return Outcome::Waiting;
  }
  bool failed = false;
  if (isRoot) {
    if (!server.walking) return Outcome::Waiting;
    OnRootDone(index, item);
    // While the chain keeps taking roots, the next root is asked for; if the queue will not take
    // that request, the walk ends as Unfinished.
    if (server.walking && !AskRoot(queue, index)) {
      server.walking = false;
      server.walkEnd = RootWalkEnd::Unfinished;
    }
  } else if (item.state == DownloadState::Done) {
    (isSignature ? server.signatureArrived : server.listArrived) = true;
  } else {
    // A list or signature that did not finish fails the server. A root that did not finish only
    // ends the walk, and the list is still judged.
    if (isSignature) {
      ::OutputDebugStringA(("LoginTarn: update list refused (unsigned): " + server.signaturePath).c_str());
    }
    failed = true;
  }
  if (!failed) {
    // Only the download that completes the server's last missing part leads to judging; the parts
    // before it return Waiting.
    if (!ReadyToJudge(server)) return Outcome::Waiting;
    if (Judge(index, list) == Outcome::Accepted) {
      accepted_ = index;
      End(queue);
      return Outcome::Accepted;
    }
  }
  // A failed half, a refused list or a chain that does not hold: this server's answer is not
  // taken, and the next is asked.
  if (index + 1 < static_cast<int>(servers_.size())) {
    ::OutputDebugStringA(
        ("LoginTarn: update list of " + addresses_[index] + " not taken; the next server is asked").c_str());
  }
  Drop(queue, index);
  if (!choice_.AllDropped()) return Outcome::Waiting;
  End(queue);
  return Outcome::Failed;
}

ListFetch::Outcome ListFetch::Judge(int index, std::unique_ptr<const UpdateListText>& list) {
  const Server& server = servers_[index];
  std::string bytes, der;
  if (!ReadSmallFile(server.listPath, kMaxListBytes, bytes)) return Outcome::Failed;
  // The signature file is read only with a built-in key, up to the .sigs limit with a root and the
  // .sig limit without one.
  const bool hasSignature =
      key_.builtIn &&
      ReadSmallFile(server.signaturePath, key_.rooted ? kMaxListSignaturesBytes : kMaxSignatureBytes, der);
  // Launchers without a key never read it.
  std::optional<std::uint64_t> recordedSerial;
  std::uint64_t serial = 0;
  if (key_.builtIn && record_.HighestSerial(serial)) recordedSerial = serial;
  RootState roots;
  if (key_.rooted && key_.usable) roots = {&server.chain.Newest(), server.walkEnd, record_.NewestRootVersion()};
  JudgedList judged =
      JudgeList(key_, bytes, hasSignature ? &der : nullptr, recordedSerial, TodayUtc(), server.listPath, roots);
  if (judged.verdict != ListVerdict::Accepted) return Outcome::Failed;
  list.reset(new UpdateListText(std::move(judged.text)));
  if (judged.raisesSerial) record_.RecordHighestSerial(judged.serial);
  FastSha256 digest;
  digest.Update(bytes.data(), bytes.size());
  acceptedDigest_ = Sha256Hex(digest.Finish());
  record_.ListAccepted(acceptedDigest_);
  // Kept where the list always was; nothing of the launcher reads it back.
  if (!::MoveFileExA(server.listPath.c_str(), updateListPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // A failed move is only traced: the outcome stays Accepted, and End's Discard then deletes the
    // candidate file.
    TraceFailure("MoveFileExA", updateListPath_.c_str());
  }
  return Outcome::Accepted;
}

void ListFetch::Discard(const Server& server) const {
  if (server.listPath.empty()) return;
  ::DeleteFileA(server.listPath.c_str());
  ::DeleteFileA(server.signaturePath.c_str());
  ::DeleteFileA(server.rootPath.c_str());
}

void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& listAddresses) {
  fetch.Start(queue, SplitListAddresses(listAddresses));
}

void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath) {
  ::OutputDebugStringA("DownloadUpdateList...");
  ::OutputDebugStringA(updateListUrl.c_str());
  ::OutputDebugStringA(updateListPath.c_str());
}
