// Named folders on Linux: the XDG base and user folders, through GLib.
#pragma once

#include <yf/desktop.hpp>

namespace yf::linux_layer {

class XdgFolders final : public SystemFolders {
 public:
  Result<std::string> folder(KnownFolder which) const override;
  Result<std::string> working_directory() const override;
};

}  // namespace yf::linux_layer
