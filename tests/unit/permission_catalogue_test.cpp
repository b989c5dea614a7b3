// The permission set the client is built with: exactly the 114 grants of the twelve groups, for
// local pages of the window `main`, with the opener's link scope; and the catalogue files'
// checks.
#include <gtest/gtest.h>

#include <set>

#include <yf/external_schemes.hpp>

#include "permission_catalogue.hpp"
#include "permissions.gen.hpp"

namespace yf {
namespace {

TEST(PermissionCatalogue, HoldsTheGrantsOfEveryGroupInRegistrationOrder) {
  const std::pair<std::string_view, std::size_t> expected[] = {
      {"path", 8},  {"event", 4},     {"window", 28},       {"webview", 4},
      {"app", 8},   {"resources", 1}, {"image", 5},         {"menu", 22},
      {"tray", 12}, {"dialog", 3},    {"notification", 17}, {"opener", 2},
  };
  const auto& set = generated::kPermissions;
  ASSERT_EQ(set.groups.size(), std::size(expected));
  std::size_t total = 0;
  std::set<std::string> names;
  for (std::size_t i = 0; i < set.groups.size(); ++i) {
    const auto& group = set.groups[i];
    EXPECT_EQ(group.name, expected[i].first);
    std::size_t granted = 0;
    for (const auto& command : group.commands) {
      granted += command.granted ? 1 : 0;
      EXPECT_TRUE(names.insert(std::string(group.name) + "|" + std::string(command.name)).second);
      EXPECT_FALSE(command.doc.empty()) << group.name << "|" << command.name;
    }
    EXPECT_EQ(granted, expected[i].second) << group.name;
    total += granted;
    if (group.name == "opener") {
      EXPECT_EQ(std::vector<std::string_view>(group.scope_allow.begin(), group.scope_allow.end()),
                (std::vector<std::string_view>{"http://*", "https://*", "mailto:*", "tel:*"}));
    } else {
      EXPECT_TRUE(group.scope_allow.empty()) << group.name;
    }
  }
  EXPECT_EQ(total, 114u);
  ASSERT_EQ(set.windows.size(), 1u);
  EXPECT_EQ(set.windows[0], "main");
}

// The opener's link scope is the core's list of what opens with the system: what a page may ask
// the opener for and what a click opens outside are the same addresses.
TEST(PermissionCatalogue, TheOpenersScopeIsTheListOfSchemesThatOpenOutside) {
  const PermissionGroup* opener = generated::kPermissions.group("opener");
  ASSERT_NE(opener, nullptr);
  for (std::string_view url :
       {"http://example.com/", "https://bbs.example.test/t/1", "mailto:someone@example.com",
        "tel:+861012345678", "ftp://example.com/", "file:///etc/passwd", "javascript:alert(1)",
        "yfapp://localhost/index.html", "data:text/html,x", "about:blank", "httpx://a/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(scope_allows(opener->scope_allow, url), external_scheme_of(url) != nullptr);
  }

  auto both = tools::parse_catalogue_group(
      R"({"group": "w", "commands": [], "scope": {"allow": ["x:*"], "external_schemes": true}})",
      "w.json");
  ASSERT_TRUE(both.ok()) << both.error().message;
  EXPECT_EQ(both->scope_allow,
            (std::vector<std::string>{"x:*", "http://*", "https://*", "mailto:*", "tel:*"}));
  auto none = tools::parse_catalogue_group(
      R"({"group": "w", "commands": [], "scope": {"external_schemes": false}})", "w.json");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->scope_allow.empty());
}

TEST(PermissionCatalogue, RefusesMalformedFiles) {
  const std::pair<std::string_view, std::string_view> bad[] = {
      {"{", "not valid JSON"},
      {R"({"group": "x"})", "needs \"group\""},
      {R"({"group": "Window", "commands": []})", "not lower-case snake_case"},
      {R"({"group": "w", "commands": [{"name": "a", "granted": 1, "doc": ""}]})",
       "needs \"name\", \"granted\" and \"doc\""},
      {R"({"group": "w", "commands": [{"name": "a|b", "granted": true, "doc": ""}]})",
       "not lower-case snake_case"},
      {R"({"group": "w", "commands": [{"name": "a", "granted": true, "doc": ""},
                                      {"name": "a", "granted": false, "doc": ""}]})",
       "listed twice"},
      {R"({"group": "w", "commands": [], "scope": {"allow": [""]}})", "non-empty texts"},
      {R"({"group": "w", "commands": [], "scope": ["x"]})", "\"scope\" must be"},
      {R"({"group": "w", "commands": [], "scope": {"external_schemes": "yes"}})",
       "\"scope\" must be"},
  };
  for (const auto& [json, message] : bad) {
    SCOPED_TRACE(json);
    auto parsed = tools::parse_catalogue_group(json, "w.json");
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find(message), std::string::npos) << parsed.error().message;
  }
  auto good = tools::parse_catalogue_group(
      R"({"group": "w", "commands": [{"name": "a_b", "granted": true, "doc": "say \"hi\""}]})",
      "w.json");
  ASSERT_TRUE(good.ok()) << good.error().message;
  const tools::CatalogueGroup twice[] = {*good, *good};
  EXPECT_FALSE(tools::check_catalogue(twice).ok());
}

}  // namespace
}  // namespace yf
