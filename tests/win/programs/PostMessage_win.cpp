// Another program on the desktop that posts one message to a window. Arguments: the window
// handle, the message and wParam, in hex.
#include <windows.h>

#include <cstdlib>

namespace {

unsigned long long NextNumber(char*& text) {
  while (*text == ' ' || *text == '"') ++text;
  return std::strtoull(text, &text, 16);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(NextNumber(commandLine)));
  UINT message = static_cast<UINT>(NextNumber(commandLine));
  WPARAM wParam = static_cast<WPARAM>(NextNumber(commandLine));
  if (!::IsWindow(window)) return 2;
  return ::PostMessageA(window, message, wParam, 0) ? 0 : 1;
}
