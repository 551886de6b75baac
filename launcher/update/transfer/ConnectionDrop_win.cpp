// Winsock's header before the system's: windows.h would otherwise bring in the old one.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "launcher/base/Trace_win.h"
#include "launcher/update/transfer/HttpCalls_win.h"

namespace {

// Wine hands out handles from the lowest free one up: a launcher holds a few hundred.
constexpr ULONG_PTR kHighestHandleSearched = 0x4000;
// How often, and how far apart, the sockets are looked at before the drop is given up.
constexpr int kDropLooks = 15;
constexpr DWORD kDropLookMs = 20;

// Winsock for as long as the object lives; WinInet has it started already.
class WinsockUse {
 public:
  WinsockUse() {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    if (started_) ::WSACleanup();
  }
  WinsockUse(const WinsockUse&) = delete;
  WinsockUse& operator=(const WinsockUse&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

// Where the request's answer came from: its host (the address, when the host is one) and
// port.
struct Peer {
  unsigned short port = 0;
  bool numeric = false;
  sockaddr_storage address = {};
};

bool PeerOf(HINTERNET request, Peer& peer) {
  std::unique_ptr<HttpAddress> parts(new HttpAddress());  // 4.5 KiB: kept off a worker's small stack
  if (!SplitHttpAddress(AnsweredUrl(request), *parts)) return false;
  peer.port = parts->port;
  addrinfo hints = {};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(parts->host, nullptr, &hints, &found) == 0 && found != nullptr) {
    peer.numeric = found->ai_addrlen <= sizeof peer.address;
    if (peer.numeric) std::memcpy(&peer.address, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
  }
  return true;
}

bool SameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
  }
  return a.ss_family == AF_INET6 &&
         std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                     &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
}

// A stream socket of this process connected to the peer, with bytes waiting unread.
bool HoldsUnreadBytesFrom(SOCKET socket, const Peer& peer) {
  int type = 0;
  int length = sizeof type;
  if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  sockaddr_storage remote = {};
  int size = sizeof remote;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &size) != 0) return false;
  unsigned short port = remote.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(remote).sin6_port
                                                     : reinterpret_cast<sockaddr_in&>(remote).sin_port;
  if (ntohs(port) != peer.port || (peer.numeric && !SameHost(remote, peer.address))) return false;
  u_long unread = 0;
  if (::ioctlsocket(socket, FIONREAD, &unread) != 0 || unread == 0) return false;
  // One this or another worker shut already keeps its unread bytes until WinInet closes it; a
  // send of nothing tells it apart (it fails as shut), and costs a live connection nothing.
  return !(::send(socket, "", 0, 0) == SOCKET_ERROR && ::WSAGetLastError() == WSAESHUTDOWN);
}

// The one socket of this process connected to the peer with bytes waiting unread; INVALID_SOCKET
// when there is none or when there are several (`several` then says so).
SOCKET OnlySocketHoldingUnreadBytes(const Peer& peer, int& several) {
  SOCKET found = INVALID_SOCKET;
  int count = 0;
  for (ULONG_PTR value = 4; value < kHighestHandleSearched; value += 4) {
    SOCKET socket = static_cast<SOCKET>(value);
    if (!HoldsUnreadBytesFrom(socket, peer)) continue;
    found = socket;
    ++count;
  }
  several = count > 1 ? count : 0;
  return count == 1 ? found : INVALID_SOCKET;
}

}  // namespace

bool DropConnection(HINTERNET request, bool serverSending) {
  WinsockUse winsock;
  if (!winsock.Started()) return false;
  INTERNET_DIAGNOSTIC_SOCKET_INFO info = {};
  DWORD size = sizeof info;
  if (::InternetQueryOptionA(request, INTERNET_OPTION_DIAGNOSTIC_SOCKET_INFO, &info, &size) && info.Socket != 0 &&
      static_cast<SOCKET>(info.Socket) != INVALID_SOCKET) {
    return ::shutdown(static_cast<SOCKET>(info.Socket), SD_BOTH) == 0;
  }
  Peer peer;
  if (!PeerOf(request, peer)) return false;
  // Looked for a little while when the server sends on: it has filled the socket by then (under
  // load the next bytes may not have come yet when the body was refused), and a connection
  // another worker is dropping at the same time is gone.
  int several = 0;
  const int looks = serverSending ? kDropLooks : 1;
  for (int look = 0; look < looks; ++look) {
    if (look > 0) ::Sleep(kDropLookMs);
    const SOCKET found = OnlySocketHoldingUnreadBytes(peer, several);
    if (found != INVALID_SOCKET) return ::shutdown(found, SD_BOTH) == 0;
  }
  // None: nothing waits, and the close ends at once. Several: which is whose cannot be told.
  if (several > 1) TraceFailureCode("DropConnection: several connections to the server hold unread bytes", "", several);
  return false;
}
