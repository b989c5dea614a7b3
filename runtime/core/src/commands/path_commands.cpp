// path|…: named folders and lexical path helpers. Nothing here touches the file system.
#include <array>
#include <filesystem>
#include <utility>

#include <yf/platform.hpp>

#include "arguments.hpp"
#include "builtin_state.hpp"

namespace yf::commands {
namespace {

namespace fs = std::filesystem;

// One row of the table that turns a page's folder name into a path. An empty `below` stands for
// the base folder itself; any other value has to contain "{id}", which resolve_folder replaces
// without testing that it is there.
struct NamedFolder {
  std::string_view name;
  KnownFolder base;
  std::string_view below;  // "" or a suffix below the base folder; "{id}" is the identifier
};

// Rows are matched by exact name, and the error for an unknown name lists them in this order.
// Change the array size together with the rows: a size too large would leave rows with an empty
// name, which an empty argument would match.
constexpr std::array<NamedFolder, 23> kFolders{{
    {"audio", KnownFolder::audio, ""},
    {"cache", KnownFolder::cache, ""},
    {"config", KnownFolder::config, ""},
    {"data", KnownFolder::data, ""},
    {"local_data", KnownFolder::local_data, ""},
    {"document", KnownFolder::document, ""},
    {"download", KnownFolder::download, ""},
    {"picture", KnownFolder::picture, ""},
    {"public", KnownFolder::public_share, ""},
    {"video", KnownFolder::video, ""},
    {"resource", KnownFolder::resource, ""},
    {"temp", KnownFolder::temp, ""},
    {"app_config", KnownFolder::config, "{id}"},
    {"app_data", KnownFolder::data, "{id}"},
    {"app_local_data", KnownFolder::local_data, "{id}"},
    {"app_cache", KnownFolder::cache, "{id}"},
    {"app_log", KnownFolder::local_data, "{id}/logs"},
    {"desktop", KnownFolder::desktop, ""},
    {"executable", KnownFolder::executable, ""},
    {"font", KnownFolder::font, ""},
    {"home", KnownFolder::home, ""},
    {"runtime", KnownFolder::runtime, ""},
    {"template", KnownFolder::template_, ""},
}};

// Takes the platform's path for the row's base folder and appends the suffix, if there is one.
// With a base of "/u/cache" and the identifier "demo", "app_cache" gives "/u/cache/demo". A
// platform that cannot name the base folder passes its error on.
Result<std::string> resolve_folder(CommandContext& context, std::string_view name) {
  for (const auto& folder : kFolders) {
    if (folder.name != name) continue;
    auto base = context.platform.folders().folder(folder.base);
    if (!base) return base.error();
    if (folder.below.empty()) return base;
    std::string below(folder.below);
    // "{id}/logs" becomes "demo/logs" for the identifier "demo". Without the marker, find would
    // give npos and replace would throw.
    below.replace(below.find("{id}"), 4, context.app.config().identifier);
    return (fs::path(base.value()) / below).string();
  }
  std::string known;
  for (const auto& folder : kFolders)
    known += (known.empty() ? "" : ", ") + std::string(folder.name);
  return Error{"unknown folder '" + std::string(name) + "': use one of " + known};
}

// Normal form without a trailing separator (except for the root itself).
std::string normal(const fs::path& path) {
  // An empty path counts as the current folder, the same answer that "a/.." gives after folding.
  if (path.empty()) return ".";
  fs::path result = path.lexically_normal();
  if (result.empty()) return ".";
  // lexically_normal keeps a trailing separator: "a//b/" becomes "a/b/", whose parent path is
  // "a/b". The root "/" has no relative part and stays as it is.
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result.string();
}

// Used by resolve and join. The list needs at least one entry, but an entry may itself be an empty
// string.
Result<std::vector<std::string>> path_list(const Json& args) {
  auto paths = required<std::vector<std::string>>(args, "paths");
  if (paths && paths->empty()) return Error{"argument 'paths' must not be empty"};
  return paths;
}

}  // namespace

Result<void> register_path_commands(CommandRegistry& registry, SharedState) {
  const std::pair<std::string_view, ImmediateHandler> commands[] = {
      {"resolve_directory",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         auto name = required<std::string>(args, "directory");
         if (!name) return name.error();
         auto below = maybe<std::string>(args, "path");
         if (!below) return below.error();
         auto folder = resolve_folder(context, *name);
         if (!folder) return folder.error();
         // Without a path, or with an empty one, the folder is returned as resolve_folder built it
         // and does not go through normal().
         if (!below->has_value() || (*below)->empty()) return Json(*folder);
         const fs::path relative(**below);
         // The root name is tested separately because on Windows "C:x" is relative, yet appending
         // it can replace the folder.
         if (relative.is_absolute() || relative.has_root_name())
           return Error{"argument 'path' must be relative to the folder"};
         // This looks at the parts as given, before normal() could fold them away, so "a/../b" is
         // refused too. A name such as "..a" is not a ".." part and passes.
         for (const auto& part : relative)
           if (part == "..") return Error{"argument 'path' must not leave the folder ('..')"};
         return Json(normal(fs::path(*folder) / relative));
       }},
      {"resolve",
       [](CommandContext& context, const Json& args) -> Result<Json> {
         auto paths = path_list(args);
         if (!paths) return paths.error();
         auto start = context.platform.folders().working_directory();
         if (!start) return start.error();
         fs::path result(*start);
         // From the working directory "/w", the paths "a" and "../b" give "/w/b", while "a", "/b"
         // and "c" give "/b/c" on POSIX.
         for (const auto& path : *paths) result /= path;  // an absolute path starts afresh
         return Json(normal(result));
       }},
      {"normalize",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         return Json(normal(*path));
       }},
      {"join",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto paths = path_list(args);
         if (!paths) return paths.error();
         // Joining never starts afresh: "a" and "/b" give "a/b".
         std::string joined;
         for (const auto& path : *paths) {
           if (path.empty()) continue;
           // The separator constant is a wchar_t on Windows, hence the cast. The double separator
           // in "a//b" is folded by normal() below.
           if (!joined.empty()) joined += static_cast<char>(fs::path::preferred_separator);
           joined += path;
         }
         // When the parts are all empty strings, this is normal("") and the result is ".".
         return Json(normal(joined));
       }},
      {"dirname",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         const fs::path normalised(normal(*path));
         if (!normalised.has_relative_path()) return Json(normalised.string());  // the root
         // normal() has already dropped a trailing separator, so "a/b/" gives "a" and not "a/b". A
         // bare "a" has an empty parent and gives ".".
         const fs::path parent = normalised.parent_path();
         return Json(parent.empty() ? std::string(".") : parent.string());
       }},
      {"extname",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         // Takes the last suffix without its dot: "b.tar.gz" gives "gz". A leading dot starts no
         // extension, so ".profile" gives an empty string.
         const std::string extension = fs::path(normal(*path)).extension().string();
         return Json(extension.empty() ? extension : extension.substr(1));
       }},
      {"basename",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         auto extension = maybe<std::string>(args, "ext");
         if (!extension) return extension.error();
         std::string name = fs::path(normal(*path)).filename().string();
         // The suffix is compared as written, dot included: "b.txt" loses ".txt" to become "b",
         // but with "txt" it becomes "b.". The size test leaves a name that equals the suffix
         // whole.
         if (*extension && !(*extension)->empty() && name.size() > (*extension)->size() &&
             name.ends_with(**extension))
           name.resize(name.size() - (*extension)->size());
         return Json(name);
       }},
      {"is_absolute",
       [](CommandContext&, const Json& args) -> Result<Json> {
         auto path = required<std::string>(args, "path");
         if (!path) return path.error();
         // Tests the path as given, by the platform's rules: "/a" is absolute on POSIX but not on
         // Windows, where a root name is needed as well.
         return Json(fs::path(*path).is_absolute());
       }},
  };
  for (const auto& [name, handler] : commands)
    if (auto added = add_command(registry, "path", name, handler); !added) return added;
  return success();
}

}  // namespace yf::commands
