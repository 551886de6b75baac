#pragma once

#include <windows.h>

// Points this program's import of a system function at a stand-in while it lives: the
// launcher's code linked into the test program calls through that import, so a test can
// give it a failure the system will not produce here, or see a call without its effect.
class ImportStandIn {
 public:
  ImportStandIn(const char* dll, const char* function, void* standIn);
  ~ImportStandIn();
  ImportStandIn(const ImportStandIn&) = delete;
  ImportStandIn& operator=(const ImportStandIn&) = delete;
  // False when the program does not import the function.
  bool Active() const { return slot_ != nullptr; }

 private:
  using Address = decltype(IMAGE_THUNK_DATA{}.u1.Function);
  void Put(Address value);

  Address* slot_ = nullptr;
  Address original_ = 0;
};
