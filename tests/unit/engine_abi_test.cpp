/*
 * Guards the engine ABI subset, a JSON description of interfaces, enums and structs, and the
 * header rendered from it. One test compares the subset with the full ABI data where that is
 * present, one renders the real subset and looks for known lines, and one damages a small valid
 * description in various ways and expects each to be refused. The file paths come from macros set
 * outside this code.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "engine_abi.hpp"

namespace {

using Json = nlohmann::json;

// A file that cannot be opened leaves the text empty, and parse throws on that, so the test fails
// instead of comparing nothing.
Json read_json(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// Keyed by name so that the order of entries in the two files does not matter. An entry without a
// name throws; a repeated name keeps the last entry.
std::map<std::string, Json> by_name(const Json& items) {
  std::map<std::string, Json> found;
  for (const auto& item : items) found[item.at("name").get<std::string>()] = item;
  return found;
}

TEST(EngineAbi, SubsetEqualsTheFullAbiEntryByEntry) {
  const std::filesystem::path reference = YF_ENGINE_ABI_REFERENCE;
  if (!std::filesystem::exists(reference))
    GTEST_SKIP() << "the full ABI data is not at " << reference
                 << "; the subset's IIDs, slots and enum values are not cross-checked here";
  const Json subset = read_json(YF_ENGINE_ABI_SUBSET);
  const Json full = read_json(reference);
  EXPECT_EQ(subset.at("sdk_version"), full.at("sdk_version"));
  for (const char* kind : {"interfaces", "enums", "structs"}) {
    const auto full_items = by_name(full.at(kind));
    // The subset may leave out a whole kind, which then counts as empty; the full data must have
    // all three, since at() throws.
    for (const auto& [name, item] : by_name(subset.value(kind, Json::array()))) {
      // The assertion that follows leaves the test when the name is missing, so the end iterator
      // is never dereferenced.
      auto found = full_items.find(name);
      ASSERT_NE(found, full_items.end()) << name << " is not in the full ABI";
      // Everything: IID, base, first slot, every method with its parameter types and names.
      EXPECT_EQ(item, found->second) << name << " differs from the full ABI";
    }
  }
}

TEST(EngineAbi, SubsetRendersWithSlotsCountedFromItsBase) {
  std::ifstream in(YF_ENGINE_ABI_SUBSET, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto header = yf::tools::render_engine_abi_header(text.str());
  // Stops here on an error, because the checks below dereference the result.
  ASSERT_TRUE(header.ok()) << header.error().message;
  // The methods land in the slots the data gives; a method added to ICoreWebView2 would move
  // these and fail here as well as in the cross-check above.
  EXPECT_NE(header->find("Navigate(LPCWSTR uri) = 0;  // slot 5\n"), std::string::npos);
  EXPECT_NE(header->find("put_Bounds(RECT bounds) = 0;  // slot 6\n"), std::string::npos);
  // A value passed by value keeps its fields in the data's order: A, R, G, B.
  EXPECT_NE(header->find("struct COREWEBVIEW2_COLOR {\n  BYTE A;\n  BYTE R;\n  BYTE G;\n  BYTE "
                         "B;\n};\n"),
            std::string::npos);
  EXPECT_NE(header->find("IID_ICoreWebView2 = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, "
                         "0x3a, 0x67, 0x93, 0x77, 0x5e}};"),
            std::string::npos);
}

TEST(EngineAbi, InconsistentDataIsRefused) {
  // IUnknown takes slots 0 to 2, so IA starts at 3, and its one method makes IB start at 4. The
  // empty method list is spelled Json::array() because plain braces would not give an empty array.
  const Json good = {
      {"interfaces",
       {{{"name", "IA"},
         {"iid", "00000000-0000-0000-0000-000000000001"},
         {"base", "IUnknown"},
         {"first_slot", 3},
         {"methods",
          {{{"name", "Get"},
            {"params", {{{"type", "COREWEBVIEW2_KIND*"}, {"name", "kind"}}}},
            {"returns", "HRESULT"}}}}},
        {{"name", "IB"},
         {"iid", "00000000-0000-0000-0000-000000000002"},
         {"base", "IA"},
         {"first_slot", 4},
         {"methods", Json::array()}}}},
      {"enums", {{{"name", "COREWEBVIEW2_KIND"}, {"values", {{{"name", "K_A"}, {"value", 0}}}}}}}};
  // The untouched data must render first; otherwise the refusals below could come from a mistake
  // in the base data and prove nothing.
  ASSERT_TRUE(yf::tools::render_engine_abi_header(good.dump()).ok());

  const std::vector<std::pair<std::string, std::function<void(Json&)>>> faults = {
      {"first slot not after the base", [](Json& d) { d["interfaces"][1]["first_slot"] = 5; }},
      {"base declared later", [](Json& d) { std::swap(d["interfaces"][0], d["interfaces"][1]); }},
      {"IID not a GUID",
       [](Json& d) { d["interfaces"][0]["iid"] = "00000000-0000-0000-0000-00000000001"; }},
      {"enum used but not declared", [](Json& d) { d["enums"] = Json::array(); }},
      {"struct named like an enum",
       [](Json& d) {
         d["structs"] = {{{"name", "COREWEBVIEW2_KIND"}, {"fields", Json::array()}}};
       }},
      {"struct field that is no type",
       [](Json& d) {
         d["structs"] = {
             {{"name", "COREWEBVIEW2_COLOR"}, {"fields", {{{"type", "BYTE*"}, {"name", "A"}}}}}};
       }},
      {"interface twice", [](Json& d) { d["interfaces"][1]["name"] = "IA"; }},
      {"return type not HRESULT",
       [](Json& d) { d["interfaces"][0]["methods"][0]["returns"] = "ULONG"; }},
      {"parameter type that is no C type",
       [](Json& d) { d["interfaces"][0]["methods"][0]["params"][0]["type"] = "int); x("; }},
  };
  for (const auto& [fault, apply] : faults) {
    // Each fault works on a fresh copy, so a refusal is due to that fault and not to an earlier
    // one.
    Json data = good;
    apply(data);
    EXPECT_FALSE(yf::tools::render_engine_abi_header(data.dump()).ok()) << fault;
  }
}

}  // namespace
