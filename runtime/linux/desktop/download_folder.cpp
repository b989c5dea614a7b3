#include "desktop/download_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <yf/download_name.hpp>

#include "desktop/xdg_folders.hpp"
#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// Enough for every download of a name that people keep; beyond it something is wrong.
constexpr unsigned kMaxNumberedNames = 1000;

Error system_error(std::string what) {
  return Error{std::move(what) + ": " + std::strerror(errno)};
}

// Moves `from` to `to` unless something is there already (EEXIST then).
int rename_without_replacing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a new link fails where a name exists.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

Result<std::string> downloads_folder() {
  const std::string folder = user_download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0)
    return system_error("cannot create the folder " + folder);
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return Error{folder + " is not a folder"};
  return folder;
}

Result<std::string> create_partial_file(const std::string& folder, std::string_view name) {
  // Built by appending: GCC 12's Release build warns falsely on `"." + std::string(...)`.
  std::string hidden(".");
  hidden.append(name).append(".XXXXXX.part");
  GCharPtr path(g_build_filename(folder.c_str(), hidden.c_str(), nullptr));
  const int fd = g_mkstemp_full(path.get(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return system_error("cannot create a file in " + folder);
  ::close(fd);
  return std::string(path.get());
}

Result<std::string> publish_download(const std::string& partial, const std::string& folder,
                                     std::string_view name) {
  GStatBuf written{};
  if (g_stat(partial.c_str(), &written) != 0) return system_error("the download is gone");
  if (g_chmod(partial.c_str(), static_cast<int>(written.st_mode & 0666)) != 0)
    return system_error("cannot set the permissions of " + partial);
  for (unsigned number = 0; number < kMaxNumberedNames; ++number) {
    GCharPtr path(
        g_build_filename(folder.c_str(), numbered_download_name(name, number).c_str(), nullptr));
    if (rename_without_replacing(partial.c_str(), path.get()) == 0) return std::string(path.get());
    if (errno != EEXIST) return system_error("cannot name the download " + std::string(path.get()));
  }
  return Error{"every name for " + std::string(name) + " is taken"};
}

}  // namespace yf::linux_layer
