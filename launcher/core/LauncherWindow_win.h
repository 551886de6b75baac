#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/core/LauncherSettings.h"
#include "launcher/system/ClientLaunchBlock_win.h"
#include "launcher/ui/Layouts_win.h"
#include "launcher/update/flow/UpdateDisplay.h"
#include "winlib/ComPtr_win.h"
#include "winlib/Handles_win.h"
#include "winlib/MessageLoop_win.h"
#include "winlib/Window_win.h"

// Held by pointer: their headers (the browser control's, the download engine's) stay out
// of every file that includes this one.
struct IWebBrowser2;
struct LoginArguments;
class DownloadQueue;
class LoginPageObserver;
class NetworkTuningThread;
class PageUIHandler;
class StatisticsSender;
class UpdateFlowRunner;

// The launcher's one top-level window and the owner of all launcher state. Every piece of
// launcher work runs in its handlers on the user-interface thread; other threads and the
// login page reach it only through the messages of launcher/base/Messages.h.
class LauncherWindow : public winlib::Window,
                       public winlib::MessageFilter,
                       public winlib::IdleHandler,
                       public UpdateDisplay {
 public:
  // The shell call behind the link buttons.
  using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

  LauncherWindow();
  ~LauncherWindow() override;

  // Creates the window; the creation handler decides the process's role.
  bool CreateLauncherWindow();
  // True when the start-up decisions ended this process's role (self-update replaced the
  // old launcher, or the launcher relocated itself): the window is never shown.
  bool EndsAfterStartup() const { return endsAfterStartup_; }

  bool PreTranslateMessage(MSG* msg) override;
  bool OnIdle() override;

  const LauncherSettings& Settings() const { return settings_; }
  // The settings the handlers read from now on (tests point the links and the list elsewhere).
  LauncherSettings& Settings() { return settings_; }
  // Told of every opening of the login page; not owned, must outlive the window.
  void SetLoginPageObserver(LoginPageObserver* observer) { PageObserver = observer; }
  // Tests record the link buttons' calls instead of opening a browser.
  void SetShellExecute(ShellExecuteFunction function) { shellExecute_ = function; }

  // What the window holds and shows, for whoever drives it and looks (its tests): the update
  // flow and the queue it serves (null until the window was created), the login page's
  // handler (it hands out the page's external object) and browser (null without a page).
  UpdateFlowRunner* UpdateRunner() const { return Updates.get(); }
  DownloadQueue* Queue() const;
  PageUIHandler* PageHandler() const { return UIHandler.Get(); }
  IWebBrowser2* PageBrowser() const { return Browser.Get(); }
  ::LayoutMode CurrentLayout() const { return LayoutMode; }
  const SkinProgressBar& FileProgress() const { return FileBar; }
  const SkinProgressBar& TotalProgress() const { return TotalBar; }
  // The client process being watched (0: none), the server of the last login (empty once its
  // client ended) and the text UM_STORE_TEXT stored last.
  unsigned long WatchedClient() const { return ClientProcessId; }
  const std::string& LoginServerId() const { return ServerId; }
  const std::string& LastStoredText() const { return StoredText; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Life and dispatch (LauncherWindow_win.cpp).
  LRESULT OnCreate();
  // Start-up decisions (first part of WM_CREATE); false when this process ends here.
  bool RunStartupDecisions();
  void AcceptClientMessagesFromAnySender();
  void CreateControls();
  LayoutChildren Children();
  void SetLayoutMode(::LayoutMode mode);
  void SetBarPosition(int barId, int value);
  LRESULT OnClose();
  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);

  // Installing into a game directory (LauncherWindow_Relocation_win.cpp). What relocation
  // decided: stay here, start the copy just made, or leave to the installed launcher that
  // already runs.
  enum class Relocation { RunHere, CopyStarted, InstalledRuns };
  Relocation RelocateLauncher(std::string& copyPath);

  // The window's own messages off the login road (LauncherWindow_Messages_win.cpp).
  LRESULT OnPaint();
  LRESULT OnCtlColorStatic(WPARAM wParam);
  LRESULT OnLButtonDown();
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  void OpenLink(const std::string& address);
  LRESULT OnStoreText(LPARAM text);

  // The login road (LauncherWindow_Login_win.cpp). The messages of downloads and unpacking
  // go on to the update flow.
  LRESULT OnLoginPage(LPARAM what);
  LRESULT OnPageLogin(LPARAM loginArguments);
  LRESULT OnRunUpdate(WPARAM which);
  void DownloadUpdateList();
  // What the update flow shows through the window.
  void ShowUpdateLayout(bool update) override;
  void ShowFileBar(int percent) override;
  void ShowTotalBar(int percent) override;
  void ShowBatchSpeed(const std::string& text) override;
  void ReportUpdateStarted() override;
  LRESULT OnLaunchClient();
  bool FillLaunchBlock(const LoginArguments* loginArguments);
  bool LaunchGameClient();
  LRESULT OnClientProcess(LPARAM processId);
  LRESULT OnTimer(WPARAM timerId);
  bool IsClientRunning() const;
  void AttachPageHost();
  std::string LoginAddress();
  void NavigatePage(const std::string& address);
  void ShowOfflineNotice();

  winlib::ComPtr<PageUIHandler> UIHandler;
  HWND BrowserHost = nullptr;  // child window; destroyed with this window
  winlib::ComPtr<IWebBrowser2> Browser;
  std::unique_ptr<UpdateFlowRunner> Updates;  // the update flow with its download queue
  std::unique_ptr<NetworkTuningThread> NetworkTuning;
  std::unique_ptr<StatisticsSender> Statistics;
  std::string LauncherDirectory;
  std::string ExecutablePath;
  std::string BaseName;
  std::string ServerId;
  std::string StoredText;
  std::vector<std::string> NameParts;
  ::LayoutMode LayoutMode = kLoginLayout;
  SkinLayout Skin;  // skin bitmap and drawing context, window size, splash picture
  unsigned long ClientProcessId = 0;
  ClientLaunchBlock LaunchBlock;
  winlib::BitmapButton Buttons[kSkinButtonCount];
  SkinProgressBar FileBar;   // 147: the package being fetched
  SkinProgressBar TotalBar;  // 150: the whole batch
  winlib::UniqueFont LabelFont;
  LauncherSettings settings_;
  char VersionLabel[20] = {};
  std::vector<std::string> Arguments;

  LoginPageObserver* PageObserver = nullptr;
  bool endsAfterStartup_ = false;
  ShellExecuteFunction shellExecute_ = nullptr;
};
