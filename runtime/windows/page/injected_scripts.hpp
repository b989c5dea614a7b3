// The scripts the adapter has the engine run on every document creation, in order: the call
// script, then each facility script wrapped so that it runs only where the document and its
// top-level document are on the local origin (the engine runs these scripts in every document
// and frame, remote ones included). Portable: the same text is run in Chromium by the tests.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yf::windows_layer {

std::vector<std::string> injected_scripts(std::string_view call_script,
                                          std::span<const std::string_view> facility_scripts,
                                          std::string_view local_origin);

}  // namespace yf::windows_layer
