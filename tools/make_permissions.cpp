// Build-time tool: turns the catalogue files into the constexpr permission set and the catalogue
// page of the documentation.
//
//   make_permissions --header OUT.hpp --docs OUT.md --window LABEL GROUP.json...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "page_packer.hpp"
#include "permission_catalogue.hpp"

namespace {

// An empty file yields an empty string rather than an error; parse_catalogue_group then rejects it
// as invalid JSON.
yf::Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return yf::Error{"cannot read " + path};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the exit code, so that main can report and leave in one statement.
int fail(const std::string& message) {
  std::cerr << "make_permissions: " << message << "\n"
            << "usage: make_permissions --header OUT.hpp --docs OUT.md --window LABEL "
               "GROUP.json...\n";
  return 1;
}

}  // namespace

// Arguments are sorted into outputs, windows and catalogue files, then every group is parsed and
// checked before anything is written.
int main(int argc, char** argv) {
  std::string header, docs;
  std::vector<std::string> windows, files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null for --window, which may repeat and collects its values; a repeated --header or --docs
    // keeps the last one.
    std::string* target = arg == "--header" ? &header : arg == "--docs" ? &docs : nullptr;
    if (target || arg == "--window") {
      if (i + 1 == argc) return fail(arg + " needs a value");
      if (target) {
        *target = argv[++i];
      } else {
        windows.push_back(argv[++i]);
      }
    } else {
      files.push_back(arg);
    }
  }
  // An option given an empty value counts as missing too.
  if (header.empty() || docs.empty() || windows.empty() || files.empty())
    return fail("--header, --docs, --window and at least one catalogue file are required");

  std::vector<yf::tools::CatalogueGroup> groups;
  for (const auto& file : files) {
    auto text = read_file(file);
    if (!text) return fail(text.error().message);
    auto group = yf::tools::parse_catalogue_group(*text, file);
    if (!group) return fail(group.error().message);
    groups.push_back(std::move(*group));
  }
  // Duplicate group names show only across files, so this waits until all are parsed; they would
  // give the generated header clashing table names.
  if (auto checked = yf::tools::check_catalogue(groups); !checked)
    return fail(checked.error().message);
  // Both texts are rendered before the first write. Only an error ends the loop: an unchanged file
  // gives a successful result holding false.
  for (const auto& [path, content] :
       {std::pair{header, yf::tools::render_permission_header(groups, windows)},
        std::pair{docs, yf::tools::render_catalogue_page(groups, windows)}}) {
    if (auto written = yf::tools::write_if_changed(path, content); !written)
      return fail(written.error().message);
  }
  return 0;
}
