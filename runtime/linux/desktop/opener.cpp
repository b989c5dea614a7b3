/*
 * Both operations end in launch_default, which passes a URI to GIO's default handler and turns a
 * failure into an Error. For a file, reveal first asks the file manager over the session bus to
 * show it, and launches the parent folder's URI only when the bus or that call fails. The bus
 * steps are synchronous, so the calling thread waits for them.
 */
#include "desktop/opener.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// Bounds how long reveal blocks on ShowItems. A timeout gives a null reply, which leads to the
// folder fallback like any other failure.
constexpr int kFileManagerTimeoutMs = 5000;

Result<void> launch_default(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  // Carries a startup-notification id, so the desktop shows progress and focuses the handler.
  auto context = display ? GObjectPtr<GAppLaunchContext>(
                               G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                         : GObjectPtr<GAppLaunchContext>(g_app_launch_context_new());
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &raw);
  GErrorPtr error(raw);
  if (!launched)
    return Error{"cannot open " + uri + ": " + (error ? error->message : "no handler")};
  return success();
}

}  // namespace

Result<void> SystemOpener::open_url(const std::string& url) {
  return launch_default(url);
}

Result<void> SystemOpener::reveal(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return Error{"no such file: " + path};
  auto file = adopt(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));

  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (bus) {
    const char* uris[] = {uri.get(), nullptr};
    // GLib wants the error slot null on entry; whatever it held belongs to bus_error by now.
    raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    if (reply) {
      g_variant_unref(reply);
      return success();
    }
  }
  // No file manager answers: open the folder that holds the file.
  auto parent = adopt(g_file_get_parent(file.get()));
  // The root folder has no parent, so revealing "/" ends here if no file manager answered.
  if (!parent) return Error{"cannot reveal " + path};
  GCharPtr folder(g_file_get_uri(parent.get()));
  return launch_default(folder.get());
}

}  // namespace yf::linux_layer
