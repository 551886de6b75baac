/*
 * Helpers that drive a launcher process from outside. They start it in its own folder, wait on and
 * read its exit, and poll for its visible windows and message boxes. They press message-box
 * buttons and catch the first HTTP request line it sends to a loopback listener. ProcessUnderTest
 * owns the process handle and kills a process still running at destruction. A RequestCatcher must
 * exist before the launcher is given its Base() address.
 */
#include "LauncherProcess_win.h"

#include "winlib/AnsiText_win.h"

namespace {

HWND WaitForWindow(DWORD processId, const wchar_t* title, bool dialogOnly, DWORD timeoutMs) {
  DWORD start = ::GetTickCount();
  for (;;) {
    HWND found = FindTopLevelWindow(processId, [&](HWND hwnd) {
      return ::IsWindowVisible(hwnd) && (!dialogOnly || IsDialogBox(hwnd)) &&
             (title == nullptr || WindowTextOf(hwnd) == title);
    });
    if (found != nullptr) return found;
    // Unsigned tick subtraction stays right across the 32-bit wrap of GetTickCount. The search
    // repeats every 50 ms until more than timeoutMs has passed.
    if (::GetTickCount() - start > timeoutMs) return nullptr;
    ::Sleep(50);
  }
}

}  // namespace

ProcessUnderTest::~ProcessUnderTest() {
  if (Running()) Kill();
}

bool ProcessUnderTest::Start(const std::string& exePath, const std::string& arguments) {
  std::string commandLine = "\"" + exePath + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  // The working directory is the path before the last backslash, so files the launcher writes
  // relative to it land beside the executable.
  std::string directory = exePath.substr(0, exePath.rfind('\\'));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA may write into the command-line buffer, so a writable string is passed rather
  // than a literal.
  if (!::CreateProcessA(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &si,
                        &pi)) {
    return false;
  }
  ::CloseHandle(pi.hThread);
  process_.Reset(pi.hProcess);
  id_ = pi.dwProcessId;
  return true;
}

bool ProcessUnderTest::WaitForExit(DWORD timeoutMs) {
  // With no process started, the wait counts as finished.
  return !process_ || ::WaitForSingleObject(process_.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD ProcessUnderTest::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_) ::GetExitCodeProcess(process_.Get(), &code);
  return code;
}

bool ProcessUnderTest::Running() const { return process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

void ProcessUnderTest::Kill() {
  if (!process_) return;
  ::TerminateProcess(process_.Get(), 1);
  ::WaitForSingleObject(process_.Get(), 5000);
}

HWND WaitForTopLevelWindow(DWORD processId, const wchar_t* title, DWORD timeoutMs) {
  return WaitForWindow(processId, title, false, timeoutMs);
}

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) { return WaitForWindow(processId, nullptr, true, timeoutMs); }

std::wstring MessageBoxText(HWND box) {
  HWND label = ::GetDlgItem(box, 0xFFFF);
  return label != nullptr ? WindowTextOf(label) : std::wstring();
}

// Posting the button's click needs neither focus nor the foreground.
void AnswerMessageBox(HWND box, int button) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

void MakeGameDirectory(const std::string& folder) {
  for (const char* sub : {"Data", "Map", "Wav"}) ::CreateDirectoryA((folder + sub).c_str(), nullptr);
}

std::vector<unsigned long> ProcessesOf(const std::string& imagePath) {
  return ProcessesOf(winlib::WideFromAnsi(imagePath));
}

RequestCatcher::RequestCatcher() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int addressLength = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &addressLength);
  // Binding to port 0 lets the system choose a free port, which getsockname reads back for Base().
  port_ = ::ntohs(address.sin_port);
  ::listen(listener_, 4);
}

RequestCatcher::~RequestCatcher() {
  ::closesocket(listener_);
  ::WSACleanup();
}

std::string RequestCatcher::FirstRequestLine(int timeoutMs) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener_, &ready);
  timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores the first argument. Anything but one ready listener within the time returns an
  // empty line.
  if (::select(0, &ready, nullptr, nullptr, &wait) != 1) return std::string();
  SOCKET client = ::accept(listener_, nullptr, nullptr);
  std::string text;
  char buffer[1024];
  // Reading stops at the first CRLF or when the peer closes. The client gets no reply, and without
  // a CRLF the whole text is returned.
  for (int n; text.find("\r\n") == std::string::npos && (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  ::closesocket(client);
  return text.substr(0, text.find("\r\n"));
}
