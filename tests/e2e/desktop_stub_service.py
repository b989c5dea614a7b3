"""A notification server (org.freedesktop.Notifications) and a file manager
(org.freedesktop.FileManager1) that only record their calls, one JSON line each, in the file
named by the first argument. Prints "ready" once both names are owned. A test picks a
notification's action with com.yaofan.test.Notifications.InvokeAction(id, action)."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
FILE_MANAGER = "org.freedesktop.FileManager1"

DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a", buffering=1)


def record(**entry):
    log.write(json.dumps(entry, ensure_ascii=False) + "\n")


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.next_id = 1

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = self.next_id
        self.next_id += 1
        record(call="Notify", id=nid, app=str(app), icon=str(icon), summary=str(summary),
               body=str(body), actions=[str(a) for a in actions],
               desktop_entry=str(hints.get("desktop-entry", "")))
        return dbus.UInt32(nid)

    @dbus.service.method(NOTIFICATIONS, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        record(call="CloseNotification", id=int(nid))
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    # For the tests: the user picks an action of a notification.
    @dbus.service.method("com.yaofan.test.Notifications", in_signature="us", out_signature="")
    def InvokeAction(self, nid, action):
        record(call="InvokeAction", id=int(nid), action=str(action))
        self.ActionInvoked(nid, action)

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "tests", "1", "1.2")


class FileManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/FileManager1")

    @dbus.service.method(FILE_MANAGER, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        record(call="ShowItems", uris=[str(u) for u in uris], startup_id=str(startup_id))


bus = dbus.SessionBus()
names = [dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True),
         dbus.service.BusName(FILE_MANAGER, bus, do_not_queue=True)]
objects = [Notifications(bus), FileManager(bus)]
print("ready", flush=True)
GLib.MainLoop().run()
