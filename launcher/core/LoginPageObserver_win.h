#pragma once

#include <windows.h>

class PageUIHandler;

// Told each time the window opens the login page, after it navigated. The shipped launcher
// registers none; a build that stands in for the page registers one from its own entry
// point.
class LoginPageObserver {
 public:
  virtual void LoginPageOpened(HWND mainWindow, PageUIHandler* handler) = 0;

 protected:
  ~LoginPageObserver() = default;
};
