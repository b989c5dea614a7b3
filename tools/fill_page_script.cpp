// Build-time tool: writes a page script with the fixed data of the core filled in where the script
// marks it, so that the page and the native side share one list.
//
//   fill_page_script IN.js OUT.js
//
// A mark is a comment followed by the value the script has without it, e.g.
// `/*yf:external-schemes*/ []`. Marks that the tool does not know stay for the bridges that fill
// them at run time.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include <yf/external_schemes.hpp>
#include <yf/page_message.hpp>

namespace {

// The page's URL.protocol of each scheme: its name and a colon.
std::string external_protocols() {
  std::string list = "[";
  for (const auto& scheme : yf::kExternalSchemes) {
    if (list.size() > 1) list += ", ";
    list += '"' + std::string(scheme.name) + ":\"";
  }
  return list + "]";
}

int fail(const std::string& message) {
  std::cerr << "fill_page_script: " << message << "\nusage: fill_page_script IN.js OUT.js\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("two arguments expected");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail(std::string("cannot read ") + argv[1]);
  std::ostringstream read;
  read << in.rdbuf();
  std::string text = read.str();

  const std::pair<std::string_view, std::string> facts[] = {
      {"/*yf:external-schemes*/ []", external_protocols()},
      // The longest call text that the native side reads, in the page's own text units.
      {"/*yf:longest-call*/ 0", std::to_string(yf::kPageMessageUnits)},
  };
  for (const auto& [mark, value] : facts)
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);

  // Written only when it changes, so that what packs it is not rebuilt for nothing.
  std::ifstream old(argv[2], std::ios::binary);
  std::ostringstream before;
  if (old) before << old.rdbuf();
  if (old && before.str() == text) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out || !(out << text)) return fail(std::string("cannot write ") + argv[2]);
  return 0;
}
