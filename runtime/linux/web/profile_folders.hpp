// Where a web-view profile keeps its data and its cache, and making both private to the user: the
// profile holds the site's login cookies.
#pragma once

#include <string>

#include <yf/result.hpp>

namespace yf::linux_layer {

struct ProfileFolders {
  std::string data;   // cookies and storage: the profile folder itself
  std::string cache;  // below the XDG cache folder, named like the profile folder
};

ProfileFolders profile_folders(const std::string& profile_dir);

// Creates both folders with mode 0700, or narrows existing ones to it.
Result<ProfileFolders> prepare_profile_folders(const std::string& profile_dir);

}  // namespace yf::linux_layer
