#pragma once

#include <oaidl.h>
#include <windows.h>

namespace winlib {

// The IUnknown and type-information half of a script-facing dispatch object without a
// type library: one interlocked count, created holding one reference, freed at zero.
// A derived object answers its calls in Invoke, and may name one more interface that
// QueryInterface hands out: an event interface it is advised as, or `Interface` itself
// when that extends IDispatch.
template <class Interface>
class DispatchObject : public Interface {
 public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || (hasExtra_ && iid == extra_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }

 protected:
  DispatchObject() = default;
  explicit DispatchObject(const IID& extra) : extra_(extra), hasExtra_(true) {}
  virtual ~DispatchObject() = default;

 private:
  LONG refs_ = 1;
  IID extra_{};
  bool hasExtra_ = false;
};

using DispatchSink = DispatchObject<IDispatch>;

}  // namespace winlib
