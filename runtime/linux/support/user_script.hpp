// An owner of the engine's user scripts, which are reference-counted boxes, not GObjects.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace yf::linux_layer {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

}  // namespace yf::linux_layer
