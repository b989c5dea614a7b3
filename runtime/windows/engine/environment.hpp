// The engine's environment of one window: its browser process and profile, which every engine
// view of the window shares. Made asynchronously; after the browser process ended, made again
// once the old one has exited (its profile folder is in use until then), with the runtime looked
// up again when the one in use was updated or removed meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <yf/result.hpp>

#include "engine/engine_loader.hpp"
#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// The runtime's library looked up and loaded again, for when the one in use was updated or
// removed.
using EngineLibraryReload = std::function<Result<const EngineLibrary*>()>;

class EngineEnvironment {
 public:
  struct Events {
    std::function<void()> ready;               // the environment exists (again)
    std::function<void(const Error&)> failed;  // it cannot be made
  };

  EngineEnvironment(const EngineLibrary& library, EngineLibraryReload reload, std::wstring profile,
                    Events events);
  ~EngineEnvironment();
  EngineEnvironment(const EngineEnvironment&) = delete;
  EngineEnvironment& operator=(const EngineEnvironment&) = delete;

  // Starts making the environment; a failure found at once is returned.
  Result<void> start();
  // The environment, or null while it is being made.
  engine_abi::ICoreWebView2Environment* get() const;
  // The browser process ended: the environment is dead. A new one is made, once the old browser
  // process has exited where the runtime reports that, and `ready` runs again. Never inside an
  // engine's handler: call it on a later turn of the loop.
  void renew();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace yf::windows_layer
