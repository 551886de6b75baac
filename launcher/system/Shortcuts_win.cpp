#include "launcher/system/Shortcuts_win.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "launcher/base/Trace_win.h"
#include "launcher/system/PathRules.h"
#include "launcher/system/WindowsVersion_win.h"
#include "winlib/ComPtr_win.h"

namespace {

constexpr char kOldShortcutName[] = "Zorvath.lnk";

// Frees an item list the shell allocated.
struct ItemListOwner {
  LPITEMIDLIST list = nullptr;
  ~ItemListOwner() { ::CoTaskMemFree(list); }
};

}  // namespace

bool GetDesktopDirectory(std::string& path) {
  ItemListOwner items;
  HRESULT hr = ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &items.list);
  if (FAILED(hr) || items.list == nullptr) {
    TraceFailureCode("SHGetSpecialFolderLocation", "desktop", static_cast<unsigned long>(hr));
    return false;
  }
  char buffer[kMaxLauncherPath + 1] = {};
  if (!::SHGetPathFromIDListA(items.list, buffer)) {
    TraceFailure("SHGetPathFromIDListA", "desktop");
    return false;
  }
  path = buffer;
  return true;
}

bool CreateDesktopShortcut(const std::string& target, const std::string& name) {
  // Without a desktop folder the link would land in the root of the current drive.
  std::string desktop;
  if (!GetDesktopDirectory(desktop)) return false;

  winlib::ComPtr<IShellLinkA> link;
  HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid());
  if (FAILED(hr)) {
    TraceFailureCode("CoCreateInstance", "ShellLink", static_cast<unsigned long>(hr));
    return false;
  }
  winlib::ComPtr<IPersistFile> file;
  hr = link.As(IID_IPersistFile, file);
  if (FAILED(hr)) {
    TraceFailureCode("QueryInterface", "IPersistFile", static_cast<unsigned long>(hr));
    return false;
  }

  link->SetPath(target.c_str());
  std::size_t slash = target.rfind('\\');
  if (slash != std::string::npos) link->SetWorkingDirectory(target.substr(0, slash).c_str());
  link->SetShowCmd(SW_SHOWNORMAL);

  std::string linkPath = desktop + "\\" + name + ".lnk";
  wchar_t wideLinkPath[kMaxLauncherPath + 1] = {};
  // A path too long for the buffer is not saved cut short somewhere else.
  bool saved = false;
  if (::MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wideLinkPath, kMaxLauncherPath) == 0) {
    TraceFailure("MultiByteToWideChar", linkPath.c_str());
  } else {
    hr = file->Save(wideLinkPath, TRUE);
    saved = SUCCEEDED(hr);
    if (!saved) TraceFailureCode("IPersistFile::Save", linkPath.c_str(), static_cast<unsigned long>(hr));
  }
  file.Reset();

  // Only a link this call saved: whatever else holds its name (a folder, someone's file)
  // is not ours to hand to the shell.
  if (saved && IsWindowsVersionAtLeast(true)) {
    ::ShellExecuteA(nullptr, "taskbarpin", linkPath.c_str(), nullptr, nullptr, SW_HIDE);
  }
  return saved;
}

void DeleteOldDesktopShortcut() {
  // Without a desktop folder there is nothing of ours to delete.
  std::string desktop;
  if (!GetDesktopDirectory(desktop)) return;
  std::string oldLink = desktop + "\\" + kOldShortcutName;
  if (!::DeleteFileA(oldLink.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
    TraceFailure("DeleteFileA", oldLink.c_str());
}
