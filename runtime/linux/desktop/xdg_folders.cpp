/*
 * Answers each known folder from GLib's user directories, an environment variable, the data and
 * cache helpers or the executable's location. A folder that cannot be determined comes back as an
 * Error, except that downloads fall back to a folder under home. The code here neither creates the
 * folders nor checks that the result exists, so callers must be ready for a missing one.
 */
#include "desktop/xdg_folders.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>

#include "support/gobject_ptr.hpp"
#include "support/process.hpp"

namespace yf::linux_layer {
namespace {

Result<std::string> special(GUserDirectory directory, std::string_view name) {
  // GLib reads user-dirs.dirs; only the desktop has a fallback of its own.
  if (const char* path = g_get_user_special_dir(directory)) return std::string(path);
  return Error{"no " + std::string(name) + " folder is set up for this user (xdg-user-dirs)"};
}

// Compares device and inode, so different spellings or symbolic links to one folder match. If
// either path cannot be read the answer is false.
bool same_folder(const char* a, const char* b) {
  GStatBuf first{}, second{};
  return g_stat(a, &first) == 0 && g_stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Works on the text alone, without resolving links: "/home/u/.local/share" with "../bin" gives
// "/home/u/.local/bin".
std::string joined(const std::string& base, std::string_view below) {
  return (std::filesystem::path(base) / below).lexically_normal().string();
}

}  // namespace

std::string user_download_folder() {
  const char* home = g_get_home_dir();
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // xdg-user-dirs marks a folder as disabled by pointing it at the home folder. With home
  // "/home/u" and downloads set to the same, the result is "/home/u/Downloads". A configured
  // folder that does not exist yet is kept, as same_folder then says false.
  if (configured && !same_folder(configured, home)) return configured;
  return joined(home, "Downloads");
}

Result<std::string> XdgFolders::folder(KnownFolder which) const {
  switch (which) {
    case KnownFolder::home:
      return std::string(g_get_home_dir());
    case KnownFolder::desktop:
      return special(G_USER_DIRECTORY_DESKTOP, "desktop");
    case KnownFolder::document:
      return special(G_USER_DIRECTORY_DOCUMENTS, "documents");
    case KnownFolder::download:
      return user_download_folder();
    case KnownFolder::audio:
      return special(G_USER_DIRECTORY_MUSIC, "music");
    case KnownFolder::picture:
      return special(G_USER_DIRECTORY_PICTURES, "pictures");
    case KnownFolder::video:
      return special(G_USER_DIRECTORY_VIDEOS, "videos");
    case KnownFolder::public_share:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE, "public");
    case KnownFolder::template_:
      return special(G_USER_DIRECTORY_TEMPLATES, "templates");
    case KnownFolder::config:
      return std::string(g_get_user_config_dir());
    case KnownFolder::data:
    case KnownFolder::local_data:
      return user_data_dir();
    case KnownFolder::cache:
      return user_cache_dir();
    case KnownFolder::runtime: {
      const char* runtime = g_getenv("XDG_RUNTIME_DIR");
      // A variable set to an empty string counts as not set.
      if (!runtime || !*runtime) return Error{"XDG_RUNTIME_DIR is not set"};
      return std::string(runtime);
    }
    case KnownFolder::font: {
      auto data = user_data_dir();
      if (!data) return data;
      return joined(*data, "fonts");
    }
    case KnownFolder::executable: {
      const char* bin = g_getenv("XDG_BIN_HOME");
      // A relative or empty value is passed over in favour of the "bin" folder beside the data
      // folder.
      if (bin && g_path_is_absolute(bin)) return std::string(bin);
      auto data = user_data_dir();
      if (!data) return data;
      return joined(*data, "../bin");
    }
    case KnownFolder::temp:
      return std::string(g_get_tmp_dir());
    case KnownFolder::resource: {
      auto executable = read_executable_path();
      if (!executable) return Error{"the executable's path cannot be determined"};
      return std::filesystem::path(*executable).parent_path().string();
    }
  }
  // Reached only by a value that matches no case above.
  return Error{"unknown folder"};
}

Result<std::string> XdgFolders::working_directory() const {
  // GLib allocates this string; the holder frees it after the copy is made.
  GCharPtr current(g_get_current_dir());
  return std::string(current.get());
}

}  // namespace yf::linux_layer
