// Where downloads are written: the user's Downloads folder, a partial file of the download's own
// beside the final name while it runs, and a final name that never replaces anything.
#pragma once

#include <string>
#include <string_view>

#include <yf/result.hpp>

namespace yf::linux_layer {

// The user's Downloads folder (user_download_folder), created when missing.
Result<std::string> downloads_folder();

// A new empty file (mode 0600, hidden) in `folder` that a download named `name` is written to.
Result<std::string> create_partial_file(const std::string& folder, std::string_view name);

// Gives the finished `partial` file its name in `folder`: `name`, or the first numbered name that
// is free ("名称 (1).zip"). An existing file or folder is never replaced, and the file is never
// executable. Answers the final path.
Result<std::string> publish_download(const std::string& partial, const std::string& folder,
                                     std::string_view name);

}  // namespace yf::linux_layer
