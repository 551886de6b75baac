/*
 * Wraps Win32 handles and paired system calls in owning C++ objects, so each resource is released
 * when its owner goes out of scope. UniqueHandle holds one handle and gets its empty value, its
 * validity test and its release call from a traits struct. One template therefore serves kernel,
 * file, GDI, mapped-view, find, memory and icon handles through the aliases. The scope classes
 * pair a begin call in the constructor with the matching end call in the destructor: painting,
 * window DCs, object selection and locking. None of the owners can be copied, and only
 * UniqueHandle can be moved, by handing its handle over with Release.
 */
#pragma once

#include <windows.h>

#include <utility>

// One owner type per handle kind: move-only, released by the destructor.
namespace winlib {

template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() = default;
  // Takes ownership of h as given; an invalid value just leaves the owner empty.
  explicit UniqueHandle(Type h) : h_(h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  // The source is left holding Traits::Invalid(), so its destructor closes nothing.
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    // Reset closes the handle held before storing the incoming one.
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Type Get() const { return h_; }
  // Uses the traits' test rather than a comparison with Invalid(), so a file owner holding null
  // still reports invalid.
  bool Valid() const { return Traits::IsValid(h_); }
  explicit operator bool() const { return Valid(); }
  // Gives up ownership without closing; the caller must release the returned handle.
  Type Release() {
    Type h = h_;
    h_ = Traits::Invalid();
    return h;
  }
  void Reset(Type h = Traits::Invalid()) {
    if (Traits::IsValid(h_)) Traits::Close(h_);
    h_ = h;
  }
  // For out-parameters: releases what is held and hands out the slot.
  Type* Put() {
    // Closing first means a call that writes into the slot cannot leak the old handle; the slot
    // then holds Invalid(), which is INVALID_HANDLE_VALUE for file and find owners.
    Reset();
    return &h_;
  }

 private:
  Type h_ = Traits::Invalid();
};

struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  // Both null and INVALID_HANDLE_VALUE count as empty, because different kernel calls report
  // failure with one or the other.
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};

// CreateFile and friends signal failure with INVALID_HANDLE_VALUE rather than null.
struct FileHandleTraits : KernelHandleTraits {
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
};

// Shared by fonts, bitmaps, regions and brushes, all released with DeleteObject.
template <typename T>
struct GdiObjectTraits {
  using Type = T;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::DeleteObject(h); }
};

// DeleteDC is for DCs the program created; DCs obtained from GetDC need ReleaseDC, which WindowDc
// calls.
struct MemoryDcTraits {
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::DeleteDC(h); }
};

struct MappedViewTraits {
  using Type = void*;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::UnmapViewOfFile(h); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  // FindFirstFile reports failure with INVALID_HANDLE_VALUE, so that value is the empty state.
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindClose(h); }
};

struct GlobalMemoryTraits {
  using Type = HGLOBAL;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::GlobalFree(h); }
};

struct IconTraits {
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::DestroyIcon(h); }
};

struct LocalMemoryTraits {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::LocalFree(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueFont = UniqueHandle<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using UniqueRegion = UniqueHandle<GdiObjectTraits<HRGN>>;
using UniqueBrush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using UniqueMemoryDc = UniqueHandle<MemoryDcTraits>;
using UniqueMappedView = UniqueHandle<MappedViewTraits>;
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;
using UniqueGlobal = UniqueHandle<GlobalMemoryTraits>;
using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueLocal = UniqueHandle<LocalMemoryTraits>;

// BeginPaint/EndPaint for one WM_PAINT.
class PaintScope {
 public:
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
  // EndPaint is called unconditionally, pairing each BeginPaint.
  ~PaintScope() { ::EndPaint(hwnd_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC Dc() const { return dc_; }
  const PAINTSTRUCT& Info() const { return ps_; }

 private:
  HWND hwnd_;
  // Declared before dc_, so it is zeroed before dc_'s initializer runs BeginPaint, which fills it;
  // with the order swapped, the zeroing would wipe the paint information.
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// GetDC/ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  ~WindowDc() {
    // GetDC returns null on failure, and then there is nothing to release.
    if (dc_ != nullptr) ::ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Dc() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// SelectObject that puts the previous object back.
class SelectScope {
 public:
  // A null object selects nothing, so previous_ stays null and the destructor restores nothing;
  // the same happens when SelectObject fails and returns null.
  SelectScope(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
  ~SelectScope() {
    if (previous_ != nullptr) ::SelectObject(dc_, previous_);
  }
  SelectScope(const SelectScope&) = delete;
  SelectScope& operator=(const SelectScope&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// It can be neither copied nor moved, so the pointer handed out by Native stays valid for the
// object's whole life.
class CriticalSection {
 public:
  CriticalSection() { ::InitializeCriticalSection(&cs_); }
  ~CriticalSection() { ::DeleteCriticalSection(&cs_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter() { ::EnterCriticalSection(&cs_); }
  void Leave() { ::LeaveCriticalSection(&cs_); }
  // For the system calls that take the section itself (condition variables).
  CRITICAL_SECTION* Native() { return &cs_; }

 private:
  CRITICAL_SECTION cs_;
};

class Lock {
 public:
  // Enters on construction and leaves on destruction, so the section is released on every exit
  // path, exceptions included.
  explicit Lock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~Lock() { cs_.Leave(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace winlib
