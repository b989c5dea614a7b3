// The engine's handler interfaces (IUnknown plus one Invoke), implemented by a function. The
// engine holds its own references; the object goes with the last one. The function never lets
// an exception reach the engine.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "com_ptr.hpp"
#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

template <typename Interface, typename... Args>
class ComHandler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // A new handler with one reference, owned by the returned pointer.
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new ComHandler(std::move(function)));  // NOLINT: COM owns it
  }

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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_ ? function_(args...) : S_OK;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  explicit ComHandler(Function function) : function_(std::move(function)) {}
  ~ComHandler() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

}  // namespace yf::windows_layer
