/*
 * Finds out by trial whether the sandbox works: it runs /bin/true inside bubblewrap and waits for
 * it to end. The cheaper tests come first, the user's switch and then the two executables, and the
 * first that settles the matter returns.
 */
#include "web/web_sandbox.hpp"

#include <glib.h>

#include <string>

namespace yf::linux_layer {
namespace {

// Where the engine was built to find them (Debian's bubblewrap and xdg-dbus-proxy).
constexpr char kBubblewrap[] = "/usr/bin/bwrap";
constexpr char kBusProxy[] = "/usr/bin/xdg-dbus-proxy";
constexpr char kSandboxOff[] = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// Never returns an empty string, since the caller reads an empty reason as success. "a\nb" gives
// "a"; null, empty text or a leading newline gives the fallback.
std::string first_line(const char* text) {
  std::string line = text ? text : "";
  line = line.substr(0, line.find('\n'));
  return line.empty() ? "no reason given" : line;
}

}  // namespace

Result<void> check_web_process_sandbox() {
  const char* off = g_getenv(kSandboxOff);
  // Unset, empty and "0" keep the check; any other value, even "no", skips it.
  if (off && *off && !g_str_equal(off, "0")) {
    g_printerr("web pages run without their sandbox: %s is set\n", kSandboxOff);
    return success();
  }
  for (const char* tool : {kBubblewrap, kBusProxy})
    if (!g_file_test(tool, G_FILE_TEST_IS_EXECUTABLE))
      return Error{std::string("the sandbox of web pages needs ") + tool +
                   ", which is not installed"};
  // The namespaces the engine asks for; a user namespace too where bubblewrap is not privileged.
  const char* argv[] = {
      kBubblewrap,     "--ro-bind",         "/",  "/",         "--unshare-pid", "--unshare-uts",
      "--unshare-net", "--die-with-parent", "--", "/bin/true", nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr,
      nullptr, nullptr, &errors, &status, &error);
  std::string reason;
  // Two different failures: bubblewrap could not be started, which GLib explains in `error`, or it
  // ran and ended badly, which it explains itself on standard error.
  if (!ran) {
    reason = error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    reason = first_line(errors);
  }
  g_free(errors);
  if (reason.empty()) return success();
  return Error{"the sandbox of web pages cannot start on this system (" + reason +
               "): without it no page is shown. Where user namespaces cannot be allowed, " +
               kSandboxOff + "=1 runs pages without it, able to read the user's files"};
}

}  // namespace yf::linux_layer
