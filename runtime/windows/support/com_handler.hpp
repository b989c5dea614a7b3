// The engine's handler interfaces (IUnknown plus one Invoke), implemented by a function. The
// engine holds its own references; the object goes with the last one. The function never lets
// an exception reach the engine.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "engine_abi.gen.hpp"
#include "support/com_object.hpp"
#include "support/com_ptr.hpp"

namespace yf::windows_layer {

template <typename Interface, typename... Args>
class ComHandler final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // A new handler with one reference, owned by the returned pointer.
  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new ComHandler(std::move(function)));  // NOLINT: COM owns it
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
  ~ComHandler() override = default;

  Function function_;
};

}  // namespace yf::windows_layer
