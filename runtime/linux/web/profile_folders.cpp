/*
 * Derives a profile's data and cache paths, then creates both on request, stopping at the first
 * failure.
 */
#include "web/profile_folders.hpp"

#include <string_view>

#include "instance/private_folder.hpp"
#include "support/process.hpp"

namespace yf::linux_layer {

ProfileFolders profile_folders(const std::string& profile_dir) {
  ProfileFolders folders{profile_dir, profile_dir + "/cache"};
  if (auto cache_base = user_cache_dir()) {
    const auto name = std::string_view(profile_dir);
    // With cache base "/c", "/p/main" gives "/c/main". Without a slash, npos + 1 wraps to 0 and
    // keeps the whole name.
    folders.cache = cache_base.value() + "/" + std::string(name.substr(name.find_last_of('/') + 1));
  }
  return folders;
}

Result<ProfileFolders> prepare_profile_folders(const std::string& profile_dir) {
  ProfileFolders folders = profile_folders(profile_dir);
  // Data comes first because the fallback cache folder lies inside it.
  for (const std::string* folder : {&folders.data, &folders.cache})
    if (auto made = make_private_dir(*folder); !made)
      return Error{"cannot prepare the web-view profile: " + made.error().message};
  return folders;
}

}  // namespace yf::linux_layer
