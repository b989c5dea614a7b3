// IUnknown for our own objects that the engine holds: an object of `Base` (an engine interface,
// or a class derived from one) answers for IUnknown and `Interface`, starts with one reference and
// goes with its last.
#pragma once

#include <windows.h>

#include <atomic>

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

template <typename Base, typename Interface = Base>
class ComObject : public Base {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *engine_abi::kInterfaceId<Interface>)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;  // NOLINT: the last COM reference owns the object
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace yf::windows_layer
