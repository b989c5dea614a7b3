/*
 * Puts the call script first, unchanged, then each facility script inside a function that returns
 * early away from the local origin.
 */
#include "page/injected_scripts.hpp"

namespace yf::windows_layer {
namespace {

std::string local_only(std::string_view script, std::string_view origin) {
  // Reading the origin of a top document from elsewhere throws, so the catch counts as a mismatch.
  // The script shares this scope and cannot declare its own top-level const `origin`.
  std::string guarded = "(() => {\n  const origin = \"" + std::string(origin) +
                        "\";\n  try {\n    if (window.location.origin !== origin || "
                        "window.top.location.origin !== origin) return;\n  } catch {\n    "
                        "return;\n  }\n";
  guarded += script;
  // The leading line break keeps a script that ends in a line comment from swallowing the closing
  // brackets.
  guarded += "\n})();\n";
  return guarded;
}

}  // namespace

std::vector<std::string> injected_scripts(std::string_view call_script,
                                          std::span<const std::string_view> facility_scripts,
                                          std::string_view local_origin) {
  std::vector<std::string> scripts{std::string(call_script)};
  for (auto script : facility_scripts) scripts.push_back(local_only(script, local_origin));
  return scripts;
}

}  // namespace yf::windows_layer
