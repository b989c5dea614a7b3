// Private per-user folders and the files in them: the runtime folder that holds the instance lock,
// the socket and the tray image, and the web-view profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <yf/result.hpp>

namespace yf::linux_layer {

// Creates `path` with mode 0700 if it is missing, then accepts it only if it is a real directory
// (no symbolic link), owned by the current user and of mode exactly 0700: in a shared parent such
// as /tmp anyone could have put something else there first.
Result<void> ensure_private_dir(const std::string& path);

// The runtime folder: `xdg_runtime_dir` when it is an absolute path, otherwise the folder
// "<fallback_parent>/yaofan-community-<uid>". The choice depends on the variable alone, never on
// what happens to exist, so that every launch of one session agrees on it; either folder must pass
// ensure_private_dir.
Result<std::string> locate_runtime_dir(std::optional<std::string_view> xdg_runtime_dir,
                                       std::string_view fallback_parent = "/tmp");

// locate_runtime_dir for this process's $XDG_RUNTIME_DIR.
Result<std::string> runtime_dir_from_environment();

// Writes `bytes` to the file `path` (mode 0600), replacing its contents; refuses to follow a
// symbolic link at `path`.
Result<void> write_private_file(const std::string& path, std::span<const std::uint8_t> bytes);

// A new folder of mode 0700 in the temporary folder; `name_template` ends in "XXXXXX".
Result<std::string> make_temporary_dir(const char* name_template);

// Creates the folder (and missing parents) with mode 0700, or narrows an existing one to 0700.
Result<void> make_private_dir(const std::string& path);

}  // namespace yf::linux_layer
