// A notification-area host on the session bus, as a desktop panel has: it owns
// org.kde.StatusNotifierWatcher, and for each item that registers it reads the item's properties
// and its menu's layout, as a panel does to draw the icon. Nothing is drawn. Prints "ready" once
// the name is owned, and one line per item it has read. Runs until SIGTERM or SIGINT.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves both as the bus name requested in main and as the interface of the emitted signal, so it
// must match the interface name in the XML below.
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// GDBus rejects calls and property reads that do not fit this description before they reach
// on_call or on_get. Both methods take a single string, which is why on_call can unpack it before
// looking at the method name.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)";

// Lives on main's stack and is handed to the callbacks as a plain pointer, so it must outlast the
// main loop.
struct Host {
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
  // Filled at registration, before the item has answered anything, so an item whose later calls
  // fail is still listed.
  std::vector<std::string> items;
};

// The state of one pending call, on the heap. Each callback takes it back into a unique_ptr, which
// frees it on every return path.
struct Item {
  Host* host;
  std::string service;
  std::string path;
};

void on_layout(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Item> item(static_cast<Item*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    std::printf("menu of %s: %s\n", item->service.c_str(), error->message);
    g_error_free(error);
  } else {
    // The reply is (revision, layout), and a layout node is (id, properties, children). Only the
    // root's direct children are counted, not the entries of submenus.
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    std::printf("item %s: menu with %zu entries\n", item->service.c_str(),
                g_variant_n_children(children));
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
  }
  std::fflush(stdout);
}

void on_properties(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Item> item(static_cast<Item*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    std::printf("item %s: %s\n", item->service.c_str(), error->message);
    std::fflush(stdout);
    g_error_free(error);
    return;
  }
  GVariant* properties = g_variant_get_child_value(reply, 0);
  const char* menu = nullptr;
  // "&o" borrows the string from the properties, so it is copied before they are released. Without
  // a Menu of that type the pointer stays null, and the chain ends with no line printed.
  g_variant_lookup(properties, "Menu", "&o", &menu);
  if (menu) {
    std::string menu_path = menu;
    Item* next = std::make_unique<Item>(Item{item->host, item->service, menu_path}).release();
    g_dbus_connection_call(next->host->bus, next->service.c_str(), next->path.c_str(),
                           "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new_parsed("(0, -1, @as [])"), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           5000, nullptr, on_layout, next);
  }
  g_variant_unref(properties);
  g_variant_unref(reply);
}

void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const char* argument = nullptr;
  g_variant_get(parameters, "(&s)", &argument);
  if (g_str_equal(method, "RegisterStatusNotifierItem")) {
    // The item names either its object path (on the caller's connection) or its bus name.
    const bool is_path = argument[0] == '/';
    // A caller :1.42 that passes "/My/Item" gives service :1.42 and path /My/Item; one that passes
    // "org.example.Item" gives that service and path /StatusNotifierItem.
    auto item = std::make_unique<Item>(
        Item{host, is_path ? sender : argument, is_path ? argument : "/StatusNotifierItem"});
    host->items.push_back(item->service);
    g_dbus_connection_emit_signal(bus, nullptr, kWatcherPath, kWatcher,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item->service.c_str()), nullptr);
    // The call owns the item until its answer comes.
    Item* asked = item.release();
    // Asynchronous, so the registering program gets its reply below without waiting for its own
    // properties to be read. After 5000 ms without an answer, on_properties runs with an error and
    // still frees the item.
    g_dbus_connection_call(bus, asked->service.c_str(), asked->path.c_str(),
                           "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", "org.kde.StatusNotifierItem"), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_properties, asked);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* property,
                 GError**, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (g_str_equal(property, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(TRUE);
  if (g_str_equal(property, "ProtocolVersion")) return g_variant_new_int32(0);
  // Only RegisteredStatusNotifierItems is left here. The explicit array type lets an empty list
  // still form a valid value.
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& item : host->items) g_variant_builder_add(&names, "s", item.c_str());
  return g_variant_builder_end(&names);
}

// Runs as an ordinary main-loop callback, not in signal context, so quitting the loop here is
// allowed.
gboolean on_signal(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  Host host;
  GError* error = nullptr;
  host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!host.bus) {
    std::fprintf(stderr, "tray_host: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  // Registered before the name is requested, so a program that sees the name appear finds the
  // object already there.
  g_dbus_connection_register_object(host.bus, kWatcherPath, node->interfaces[0], &vtable, &host,
                                    nullptr, &error);
  GVariant* owned = g_dbus_connection_call_sync(
      host.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kWatcher, 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint answer = 0;
  if (owned) {
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
  }
  // 1 means this process is now the primary owner. As the request does not queue, a name held by
  // another process gives a different code, and a failed call leaves 0; both end here.
  if (answer != 1) {
    std::fprintf(stderr, "tray_host: cannot own %s\n", kWatcher);
    return 1;
  }
  std::printf("ready\n");
  // Standard output is fully buffered when it is a pipe, so without the flush a waiting parent
  // process would not see the line.
  std::fflush(stdout);
  host.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_signal, host.loop);
  g_unix_signal_add(SIGINT, on_signal, host.loop);
  g_main_loop_run(host.loop);
  g_main_loop_unref(host.loop);
  g_dbus_node_info_unref(node);
  g_object_unref(host.bus);
  return 0;
}
