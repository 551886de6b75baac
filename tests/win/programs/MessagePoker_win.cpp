// Another program on the desktop: sends and posts the launcher's pointer messages with
// addresses that mean nothing in the launcher's process. Argument: the window handle in hex.
#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  while (*commandLine == ' ' || *commandLine == '"') ++commandLine;
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoull(commandLine, nullptr, 16)));
  if (!::IsWindow(window)) return 2;
  const UINT messages[] = {1126, 1194, 1245};  // store text, page login, item done
  const LPARAM pointers[] = {0x10, 0x12345678, static_cast<LPARAM>(0x7FFF0000), -1};
  int unanswered = 0;
  for (UINT message : messages) {
    for (LPARAM pointer : pointers) {
      DWORD_PTR result = 0;
      if (!::SendMessageTimeoutA(window, message, 0, pointer, SMTO_NORMAL, 5000, &result)) ++unanswered;
      ::PostMessageA(window, message, 0, pointer);
    }
  }
  return unanswered;
}
