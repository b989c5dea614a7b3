// Reading the catalogue files of shell/permissions/ and rendering them as the constexpr permission
// set and as the catalogue page of the documentation.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/result.hpp>

namespace yf::tools {

struct CatalogueCommand {
  std::string name;
  bool granted = false;
  std::string doc;
};

struct CatalogueGroup {
  std::string name;
  std::vector<CatalogueCommand> commands;
  std::vector<std::string> scope_allow;
};

// Parses one catalogue file; `source` names it in error messages.
Result<CatalogueGroup> parse_catalogue_group(std::string_view json, std::string_view source);

// Checks the groups together: no group twice.
Result<void> check_catalogue(std::span<const CatalogueGroup> groups);

// A header defining yf::generated::kPermissions, granted to the windows `windows`.
std::string render_permission_header(std::span<const CatalogueGroup> groups,
                                     std::span<const std::string> windows);

// The Markdown catalogue: every group, its commands, whether they are granted, and the scope.
std::string render_catalogue_page(std::span<const CatalogueGroup> groups,
                                  std::span<const std::string> windows);

}  // namespace yf::tools
