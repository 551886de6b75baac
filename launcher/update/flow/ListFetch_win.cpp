#include "launcher/update/flow/ListFetch_win.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "launcher/base/Trace_win.h"
#include "launcher/update/list/ListVerification.h"
#include "launcher/update/list/PackageSources.h"
#include "launcher/update/transfer/DownloadQueue_win.h"

namespace {

constexpr char kCandidateSuffix[] = ".unverified";

DownloadRequest ListRequest(const std::string& url, const std::string& target, std::int64_t byteBudget, int id) {
  DownloadRequest request(url, target);
  request.byteBudget = byteBudget;
  request.callerId = id;
  return request;
}

}  // namespace

ListFetch::ListFetch(std::string updateListPath, LocalRecord record, ListKey key)
    : key_(key), updateListPath_(std::move(updateListPath)), record_(std::move(record)) {}

void ListFetch::Start(DownloadQueue& queue, const std::vector<std::string>& listAddresses) {
  std::string joined;
  for (const std::string& address : listAddresses) joined += (joined.empty() ? "" : ";") + address;
  TraceUpdateListDownload(joined, updateListPath_);
  queue.Stop();
  running_ = false;
  for (const Server& server : servers_) Discard(server);
  // No address at all is asked as one that cannot be fetched: the fetch fails as any does.
  addresses_ = listAddresses.empty() ? std::vector<std::string>{std::string()} : listAddresses;
  servers_.assign(addresses_.size(), Server());
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    servers_[i].listPath = updateListPath_ + kCandidateSuffix + (i == 0 ? std::string() : "-" + std::to_string(i));
    servers_[i].signaturePath = servers_[i].listPath + kSignatureSuffix;
    // What a killed run left under these names is no use to this fetch.
    Discard(servers_[i]);
  }
  choice_ = ListServers(static_cast<int>(servers_.size()));
  running_ = true;
  Ask(queue, choice_.Begin(::GetTickCount64()));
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
    if (queued && key_.builtIn) {
      server.signatureItem = queue.Append(ListRequest(address + kSignatureSuffix, server.signaturePath,
                                                      kMaxSignatureBytes, SignatureDownloadId(index)));
      queued = server.signatureItem >= 0;
    }
    if (index > 0) ::OutputDebugStringA(("LoginTarn: update list also asked of " + address).c_str());
    if (!queued) Drop(queue, index);
  }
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
  Discard(server);
  Ask(queue, choice_.Drop(index, ::GetTickCount64()));
}

void ListFetch::End(DownloadQueue& queue) {
  running_ = false;
  // The other servers' downloads are of no use any more; one under way ends unseen.
  queue.EndBatch();
  for (const Server& server : servers_) Discard(server);
}

ListFetch::Outcome ListFetch::OnItemDone(DownloadQueue& queue, const DownloadItem& item,
                                         std::unique_ptr<const UpdateListText>& list) {
  const int id = item.request.callerId;
  if (!running_ || !IsListDownload(id)) return Outcome::Waiting;
  const int index = (-id - 1) / 2;
  const bool isSignature = id == SignatureDownloadId(index);
  if (index >= static_cast<int>(servers_.size()) || !choice_.Live(index)) return Outcome::Waiting;
  Server& server = servers_[index];
  if (item.index != (isSignature ? server.signatureItem : server.listItem)) return Outcome::Waiting;
  if (item.state == DownloadState::Done) {
    (isSignature ? server.signatureArrived : server.listArrived) = true;
    if (!server.listArrived || (key_.builtIn && !server.signatureArrived)) return Outcome::Waiting;
    if (Judge(index, list) == Outcome::Accepted) {
      accepted_ = index;
      End(queue);
      return Outcome::Accepted;
    }
  } else if (isSignature) {
    ::OutputDebugStringA(("LoginTarn: update list refused (unsigned): " + server.signaturePath).c_str());
  }
  // A failed half or a refused list: this server's answer is not taken, and the next is asked.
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
  const bool hasSignature = key_.builtIn && ReadSmallFile(server.signaturePath, kMaxSignatureBytes, der);
  // Launchers without a key never read it.
  std::optional<std::uint64_t> recordedSerial;
  std::uint64_t serial = 0;
  if (key_.builtIn && record_.HighestSerial(serial)) recordedSerial = serial;
  JudgedList judged =
      JudgeList(key_, bytes, hasSignature ? &der : nullptr, recordedSerial, TodayUtc(), server.listPath);
  if (judged.verdict != ListVerdict::Accepted) return Outcome::Failed;
  list.reset(new UpdateListText(std::move(judged.text)));
  if (judged.raisesSerial) record_.RecordHighestSerial(judged.serial);
  // Kept where the list always was; nothing of the launcher reads it back.
  if (!::MoveFileExA(server.listPath.c_str(), updateListPath_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    TraceFailure("MoveFileExA", updateListPath_.c_str());
  }
  return Outcome::Accepted;
}

void ListFetch::Discard(const Server& server) const {
  if (server.listPath.empty()) return;
  ::DeleteFileA(server.listPath.c_str());
  ::DeleteFileA(server.signaturePath.c_str());
}

void StartListDownload(DownloadQueue& queue, ListFetch& fetch, const std::string& listAddresses) {
  fetch.Start(queue, SplitListAddresses(listAddresses));
}

void TraceUpdateListDownload(const std::string& updateListUrl, const std::string& updateListPath) {
  ::OutputDebugStringA("DownloadUpdateList...");
  ::OutputDebugStringA(updateListUrl.c_str());
  ::OutputDebugStringA(updateListPath.c_str());
}
