#include "desktop/color_scheme.hpp"

#include <cstring>

namespace yf::linux_layer {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

// The values of color-scheme.
constexpr guint32 kPreferDark = 1;
constexpr guint32 kPreferLight = 2;

// Older portals answer Read with the value wrapped in one variant more than ReadOne does.
GVariant* unwrapped(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower() : cancel_(adopt(g_cancellable_new())) {
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &gtk_prefers_dark_,
               nullptr);
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION,
                           static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES),
                           nullptr, kPortal, kPortalPath, kSettings, cancel_.get(), on_proxy, this);
}

ColorSchemeFollower::~ColorSchemeFollower() {
  // The callbacks of cancelled calls still run, with the error, and touch nothing of ours.
  g_cancellable_cancel(cancel_.get());
}

void ColorSchemeFollower::on_proxy(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (!proxy) {
    // No session bus: GTK's theme decides. A cancelled call means the follower has gone.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      g_printerr("yaofan-community: no desktop colour scheme: %s\n", error->message);
    g_error_free(error);
    return;
  }
  auto* follower = static_cast<ColorSchemeFollower*>(self);
  follower->portal_ = adopt(proxy);
  follower->changes_ = SignalConnection(proxy, "g-signal", G_CALLBACK(on_signal), follower);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kNamespace, kKey), G_DBUS_CALL_FLAGS_NONE,
                    -1, follower->cancel_.get(), on_read, follower);
}

void ColorSchemeFollower::on_read(GObject* proxy, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, &error);
  if (!reply) {
    // No portal on the bus, or one without the setting: GTK's theme decides, silently, as on
    // any desktop that has none.
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  static_cast<ColorSchemeFollower*>(self)->apply(unwrapped(value));
}

void ColorSchemeFollower::on_signal(GDBusProxy*, const gchar*, const gchar* signal,
                                    GVariant* parameters, gpointer self) {
  if (std::strcmp(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<ColorSchemeFollower*>(self)->apply(unwrapped(value));
  else
    g_variant_unref(value);
}

void ColorSchemeFollower::apply(GVariant* value) {
  if (!value) return;
  const bool known = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32);
  const guint32 scheme = known ? g_variant_get_uint32(value) : 0;
  g_variant_unref(value);
  const gboolean dark = scheme == kPreferDark    ? TRUE
                        : scheme == kPreferLight ? FALSE
                                                 : gtk_prefers_dark_;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace yf::linux_layer
