#include "permission_catalogue.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

#include <yf/external_schemes.hpp>

namespace yf::tools {
namespace {

using Json = nlohmann::json;

bool is_snake_case(std::string_view name) {
  if (name.empty() || name.front() == '_' || name.back() == '_') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// A C++ string literal; catalogue texts are UTF-8 and may hold quotes and backslashes.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string identifier(std::string_view group) {
  std::string out = "k";
  bool upper = true;
  for (char c : group) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

}  // namespace

Result<CatalogueGroup> parse_catalogue_group(std::string_view text, std::string_view source) {
  const std::string where(source);
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Error{where + ": not valid JSON"};
  if (!json.is_object() || !json.contains("group") || !json["group"].is_string() ||
      !json.contains("commands") || !json["commands"].is_array())
    return Error{where + ": needs \"group\" (text) and \"commands\" (a list)"};

  CatalogueGroup group{json["group"].get<std::string>(), {}, {}};
  if (!is_snake_case(group.name))
    return Error{where + ": group name '" + group.name + "' is not lower-case snake_case"};
  std::set<std::string> seen;
  for (const Json& c : json["commands"]) {
    if (!c.is_object() || !c.contains("name") || !c["name"].is_string() || !c.contains("granted") ||
        !c["granted"].is_boolean() || !c.contains("doc") || !c["doc"].is_string())
      return Error{where + ": every command needs \"name\", \"granted\" and \"doc\""};
    CatalogueCommand command{c["name"].get<std::string>(), c["granted"].get<bool>(),
                             c["doc"].get<std::string>()};
    if (!is_snake_case(command.name))
      return Error{where + ": command name '" + command.name + "' is not lower-case snake_case"};
    if (!seen.insert(command.name).second)
      return Error{where + ": command '" + command.name + "' is listed twice"};
    group.commands.push_back(std::move(command));
  }
  if (json.contains("scope")) {
    const Json& scope = json["scope"];
    if (!scope.is_object() || (scope.contains("allow") && !scope["allow"].is_array()) ||
        (scope.contains("external_schemes") && !scope["external_schemes"].is_boolean()))
      return Error{where +
                   ": \"scope\" must be { \"allow\": [patterns], "
                   "\"external_schemes\": true or false }"};
    for (const Json& pattern : scope.value("allow", Json::array())) {
      if (!pattern.is_string() || pattern.get<std::string>().empty())
        return Error{where + ": scope patterns must be non-empty texts"};
      group.scope_allow.push_back(pattern.get<std::string>());
    }
    // The core's list of what opens with the system, as patterns.
    if (scope.value("external_schemes", false))
      for (const ExternalScheme& external : kExternalSchemes)
        group.scope_allow.push_back(std::string(external.name) + (external.web ? "://*" : ":*"));
  }
  return group;
}

Result<void> check_catalogue(std::span<const CatalogueGroup> groups) {
  std::set<std::string> names;
  for (const auto& g : groups)
    if (!names.insert(g.name).second) return Error{"group '" + g.name + "' is defined twice"};
  return success();
}

std::string render_permission_header(std::span<const CatalogueGroup> groups,
                                     std::span<const std::string> windows) {
  std::ostringstream out;
  out << "// Generated from shell/permissions/*.json. Do not edit.\n#pragma once\n\n"
         "#include <array>\n#include <string_view>\n\n#include <yf/permissions.hpp>\n\n"
         "namespace yf::generated {\nnamespace permission_tables {\n\n";
  for (const auto& g : groups) {
    const std::string id = identifier(g.name);
    out << "inline constexpr std::array<CommandPermission, " << g.commands.size() << "> " << id
        << "Commands{{\n";
    for (const auto& c : g.commands)
      out << "    {" << literal(c.name) << ", " << (c.granted ? "true" : "false") << ", "
          << literal(c.doc) << "},\n";
    out << "}};\n";
    out << "inline constexpr std::array<std::string_view, " << g.scope_allow.size() << "> " << id
        << "Scope{";
    for (const auto& p : g.scope_allow) out << literal(p) << ", ";
    out << "};\n\n";
  }
  out << "inline constexpr std::array<PermissionGroup, " << groups.size() << "> kGroups{{\n";
  for (const auto& g : groups) {
    const std::string id = identifier(g.name);
    out << "    {" << literal(g.name) << ", " << id << "Commands, " << id << "Scope},\n";
  }
  out << "}};\n";
  out << "inline constexpr std::array<std::string_view, " << windows.size() << "> kWindows{";
  for (const auto& w : windows) out << literal(w) << ", ";
  out << "};\n\n}  // namespace permission_tables\n\n"
         "inline constexpr PermissionSet kPermissions{permission_tables::kGroups,\n"
         "                                            permission_tables::kWindows};\n\n"
         "}  // namespace yf::generated\n";
  return out.str();
}

std::string render_catalogue_page(std::span<const CatalogueGroup> groups,
                                  std::span<const std::string> windows) {
  std::size_t granted = 0;
  for (const auto& g : groups)
    for (const auto& c : g.commands) granted += c.granted ? 1 : 0;
  std::ostringstream out;
  out << "# Command catalogue\n\n"
         "<!-- Written by the build from shell/permissions/*.json (tools/make_permissions); "
         "commit\n"
         "     it with them: the `docs` test fails while the committed page is another. -->\n\n"
         "Every command that the shell and its facilities define. A page calls one by its full "
         "name,\n`<group>|<command>` (see [the page-side API](page-api.md)). Granted commands "
         "may be called by\nlocal pages (the pages served on `yfapp://localhost`) of the "
         "window";
  for (const auto& w : windows) out << " `" << w << "`";
  out << " only; every\nother call is refused with \"Command <name> not allowed by ACL\", and a "
         "name that is not listed\nhere with \"Command <name> not found\".\n\n"
      << granted << " grants in " << groups.size() << " groups.\n";
  for (const auto& g : groups) {
    std::size_t n = 0;
    for (const auto& c : g.commands) n += c.granted ? 1 : 0;
    out << "\n## " << g.name << " (" << n << " granted)\n\n";
    if (!g.scope_allow.empty()) {
      out << "Scope: URLs matching";
      for (std::size_t i = 0; i < g.scope_allow.size(); ++i)
        out << (i ? ", " : " ") << '`' << g.scope_allow[i] << '`';
      out << " (`*` stands for any run of characters).\n\n";
    }
    out << "| command | granted | what it does |\n| --- | --- | --- |\n";
    for (const auto& c : g.commands)
      out << "| `" << g.name << '|' << c.name << "` | " << (c.granted ? "yes" : "no") << " | "
          << c.doc << " |\n";
  }
  return out.str();
}

}  // namespace yf::tools
