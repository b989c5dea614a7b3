#include "instance/private_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/unique_fd.hpp"

namespace yf::linux_layer {
namespace {

std::string errno_text(int error) {
  return std::strerror(error);
}

std::string mode_text(mode_t mode) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
  return text.data();
}

}  // namespace

Result<void> ensure_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Error{"cannot create runtime folder " + path + ": " + errno_text(errno)};
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return Error{"cannot inspect runtime folder " + path + ": " + errno_text(errno)};
  if (!S_ISDIR(info.st_mode))
    return Error{"runtime folder " + path + " is not a directory (or is a symbolic link)"};
  if (info.st_uid != ::geteuid())
    return Error{"runtime folder " + path + " belongs to user " + std::to_string(info.st_uid) +
                 ", not to this user"};
  if ((info.st_mode & 07777) != 0700)
    return Error{"runtime folder " + path + " has mode " + mode_text(info.st_mode) +
                 ", expected 0700"};
  return success();
}

Result<std::string> locate_runtime_dir(std::optional<std::string_view> xdg_runtime_dir,
                                       std::string_view fallback_parent) {
  std::string dir;
  if (xdg_runtime_dir && xdg_runtime_dir->starts_with('/')) {
    dir = *xdg_runtime_dir;
  } else {
    dir = std::string{fallback_parent} + "/yaofan-community-" + std::to_string(::geteuid());
  }
  if (auto checked = ensure_private_dir(dir); !checked) return checked.error();
  return dir;
}

Result<std::string> runtime_dir_from_environment() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  return locate_runtime_dir(xdg ? std::optional<std::string_view>{xdg} : std::nullopt);
}

Result<void> write_private_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  UniqueFd fd{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (!fd) return Error{"cannot create " + path + ": " + errno_text(errno)};
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Error{"cannot write " + path + ": " + errno_text(errno)};
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return success();
}

Result<std::string> make_temporary_dir(const char* name_template) {
  GError* raw_error = nullptr;
  gchar* made = g_dir_make_tmp(name_template, &raw_error);
  if (!made) {
    std::string message = raw_error ? raw_error->message : "unknown error";
    g_clear_error(&raw_error);
    return Error{"cannot create a temporary folder: " + message};
  }
  std::string path = made;
  g_free(made);
  return path;
}

Result<void> make_private_dir(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
    return Error{"cannot create " + path + ": " + errno_text(errno)};
  if (::chmod(path.c_str(), 0700) != 0)
    return Error{"cannot make " + path + " private: " + errno_text(errno)};
  return success();
}

}  // namespace yf::linux_layer
