/*
 * Owns the named shared block that the game client reads, and fills it for one login. Map creates
 * or opens the block and maps a view. FillClientLaunchBlock converts the page's seven login texts
 * to ANSI, resolves the host argument to a dotted quad, adds the launcher's own values, and has
 * the layout code encode them into the view. WriteStage1SectionName adds one field later, only
 * while a view exists. Host resolution starts and stops Winsock around each lookup through
 * SocketsScope.
 */
#include "launcher/system/ClientLaunchBlock_win.h"

#include <winsock2.h>

#include <cstdint>
#include <cstdio>

#include "launcher/base/LauncherVersion.h"
#include "launcher/base/Trace_win.h"
#include "winlib/AnsiText_win.h"
#include "winlib/Handles_win.h"

namespace {
// WSAStartup/WSACleanup for one resolution.
class SocketsScope {
 public:
  SocketsScope() {
    WSADATA data{};
    // Asks for Winsock 1.1, which is enough for gethostbyname.
    started_ = ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }
  ~SocketsScope() {
    // WSACleanup runs only after a successful WSAStartup, so the two calls stay balanced.
    if (started_) ::WSACleanup();
  }
  SocketsScope(const SocketsScope&) = delete;
  SocketsScope& operator=(const SocketsScope&) = delete;
  bool Started() const { return started_; }

 private:
  bool started_ = false;
};
}  // namespace

bool ClientLaunchBlock::Map() {
  // A second Map first lets go of the handles from the earlier one.
  Unmap();
  // INVALID_HANDLE_VALUE gives a page-file-backed block of kClientLaunchBlockSize bytes. Because
  // the block is named, an existing block of that name is opened instead of created.
  mapping_.Reset(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kClientLaunchBlockSize,
                                      kClientLaunchBlockName));
  if (!mapping_) {
    TraceFailure("CreateFileMappingA", kClientLaunchBlockName);
    return false;
  }
  view_.Reset(::MapViewOfFile(mapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view_) {
    TraceFailure("MapViewOfFile", kClientLaunchBlockName);
    // The mapping is dropped as well, so a failed Map leaves both handles null.
    mapping_.Reset();
    return false;
  }
  return true;
}

void ClientLaunchBlock::Unmap() {
  view_.Reset();
  mapping_.Reset();
}

void ClientLaunchBlock::WriteStage1SectionName(const std::string& name) {
  if (View() != nullptr) ::WriteStage1SectionName(name, View());
}

bool ResolveHostAddress(const char* name, char (&buffer)[20]) {
  if (name == nullptr) return false;
  SocketsScope sockets;
  if (!sockets.Started()) return false;
  const hostent* host = ::gethostbyname(name);
  // Fewer than four address bytes, or an empty list, counts as unresolved. Only the first address
  // is used.
  if (host == nullptr || host->h_length < 4 || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    return false;
  }
  const auto* a = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
  std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return true;
}

bool FillClientLaunchBlock(unsigned char* view, const LoginArguments* arguments, const PortalAddresses& portal,
                           const std::string& executablePath, HWND mainWindow, std::string& serverId) {
  if (arguments == nullptr) return false;
  // Argument numbers run from 1 to 7, so argument(7) reads Values[6].
  const auto argument = [arguments](int number) { return winlib::AnsiFromWide(arguments->Values[number - 1]); };
  serverId = argument(7);
  if (view == nullptr) return false;

  ClientLaunchFields f;
  f.Argument1 = argument(1);
  // An empty name would resolve to this computer: the field stays empty instead.
  std::string host = argument(2);
  char resolved[20] = {};
  if (!host.empty() && ResolveHostAddress(host.c_str(), resolved)) f.HostAddress = resolved;
  f.Argument3 = argument(3);
  f.Argument4 = argument(4);
  f.Argument5 = argument(5);
  f.Argument6 = argument(6);
  f.ServerId = serverId;
  f.ExecutablePath = executablePath;
  f.Version = kLauncherVersion;
  // Window handles carry 32 significant bits on 64-bit Windows as well.
  f.WindowHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mainWindow));
  f.PayUrl1 = portal.PayUrl1;
  f.HomeUrl = portal.HomeUrl;
  f.AntiAddictionUrl = portal.AntiAddictionUrl;
  f.ServiceUrl = portal.ServiceUrl;
  EncodeClientLaunchBlock(f, view);
  return true;
}
