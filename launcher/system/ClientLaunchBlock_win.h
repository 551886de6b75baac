#pragma once

#include <windows.h>

#include <string>

#include "launcher/base/LoginArguments.h"
#include "launcher/system/ClientLaunchLayout.h"
#include "winlib/Handles_win.h"

// The shared block "A4965LOV": its mapping and its view of the whole block, released
// together (view first) by Unmap or the destructor.
class ClientLaunchBlock {
 public:
  ClientLaunchBlock() = default;
  ~ClientLaunchBlock() { Unmap(); }
  ClientLaunchBlock(const ClientLaunchBlock&) = delete;
  ClientLaunchBlock& operator=(const ClientLaunchBlock&) = delete;

  // Creates the block, or opens it when it exists, and maps all of it; false on failure
  // (the view then stays null).
  bool Map();
  void Unmap();
  unsigned char* View() const { return static_cast<unsigned char*>(view_.Get()); }
  // The client version check's section name; nothing without a view.
  void WriteStage1SectionName(const std::string& name);

 private:
  winlib::UniqueKernelHandle mapping_;
  winlib::UniqueMappedView view_;
};

// Resolves a host name to "%d.%d.%d.%d" in `buffer`; false (buffer untouched) when the
// name does not resolve.
bool ResolveHostAddress(const char* name, char (&buffer)[20]);

// Converts one login's texts to ANSI and writes them, with the launcher's own values, into
// the block from zero. `serverId` receives argument 7 whenever there are arguments, even
// without a view, so the update check still knows the chosen server. False without a view
// or without arguments.
// The four portal addresses the client shows, from the launcher's settings.
struct PortalAddresses {
  std::string PayUrl1;
  std::string HomeUrl;
  std::string AntiAddictionUrl;
  std::string ServiceUrl;
};

bool FillClientLaunchBlock(unsigned char* view, const LoginArguments* arguments, const PortalAddresses& portal,
                           const std::string& executablePath, HWND mainWindow, std::string& serverId);
