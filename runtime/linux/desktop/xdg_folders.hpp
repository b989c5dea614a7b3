// Named folders on Linux: the XDG base and user folders, through GLib.
#pragma once

#include <yf/desktop.hpp>

namespace yf::linux_layer {

// The user's Downloads folder: the one set up in user-dirs.dirs, or ~/Downloads when none is set
// up or the one set up is the home folder itself (whose files a download would sit among). It
// may not exist yet.
std::string user_download_folder();

class XdgFolders final : public SystemFolders {
 public:
  Result<std::string> folder(KnownFolder which) const override;
  Result<std::string> working_directory() const override;
};

}  // namespace yf::linux_layer
