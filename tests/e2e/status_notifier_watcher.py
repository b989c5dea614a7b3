"""A notification-area host's watcher (org.kde.StatusNotifierWatcher) that records, one JSON line
each in the file named by the first argument, every item that registers, with its title and the
texts and ids of its menu read over com.canonical.dbusmenu as a panel reads them. Prints "ready"
once the name is owned; ends on SIGTERM, releasing the name as a panel that quits does.

With "--no-host" as second argument the watcher runs without a host (IsStatusNotifierHostRegistered
is false, as while a panel starts) until SIGUSR1, when a host registers."""

import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"

DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a", buffering=1)


def item_properties(bus, service, path):
    item = bus.get_object(service, path)
    properties = item.GetAll("org.kde.StatusNotifierItem",
                             dbus_interface="org.freedesktop.DBus.Properties")
    menu = bus.get_object(service, properties["Menu"])
    _, (_, _, children) = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    return {"icon": str(properties.get("IconName", "")), "title": str(properties.get("Title", "")),
            "menu": [str(child[1].get("label", "")) for child in children],
            "ids": [int(child[0]) for child in children], "service": service,
            "menu_path": str(properties["Menu"])}


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.host = sys.argv[2:] != ["--no-host"]

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, item, sender=None):
        service, path = (sender, str(item)) if item.startswith("/") else (str(item),
                                                                           "/StatusNotifierItem")
        self.items.append(service)
        self.StatusNotifierItemRegistered(service)
        # Read once the call has been answered: the item answers nothing while it waits for it.
        GLib.idle_add(self.read_item, service, path)

    def read_item(self, service, path):
        try:
            item = item_properties(self.bus, service, path)
            item["pid"] = int(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                              .GetConnectionUnixProcessID(service,
                                                          dbus_interface="org.freedesktop.DBus"))
            log.write(json.dumps(item, ensure_ascii=False) + "\n")
        except dbus.DBusException as error:
            log.write(json.dumps({"service": service, "error": str(error)}) + "\n")
        return False

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, host):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def host_registers(self):
        self.host = True
        self.StatusNotifierHostRegistered()
        return True

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": self.host, "ProtocolVersion": dbus.Int32(0)}


bus = dbus.SessionBus()
name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
watcher = Watcher(bus)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, watcher.host_registers)
print("ready", flush=True)
loop.run()
