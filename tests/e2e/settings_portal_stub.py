"""The desktop's settings portal (org.freedesktop.portal.Settings on org.freedesktop.portal.Desktop)
with one setting, org.freedesktop.appearance color-scheme, at the value of the first argument
(0 no preference, 1 prefer dark, 2 prefer light). Read answers in the older form (the value in a
variant in a variant), ReadOne in the newer. A test changes the value with
com.yaofan.test.Settings.SetColorScheme(u), which emits SettingChanged as the portal does. Prints
"ready" once the name is owned."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"

DBusGMainLoop(set_as_default=True)


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = dbus.UInt32(scheme)

    def value(self, namespace, key):
        if (namespace, key) != (APPEARANCE, "color-scheme"):
            raise dbus.DBusException("Requested setting not found",
                                     name="org.freedesktop.portal.Error.NotFound")
        return self.scheme

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        return dbus.UInt32(self.value(namespace, key), variant_level=2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        return self.value(namespace, key)

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {APPEARANCE: {"color-scheme": self.scheme}}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method("com.yaofan.test.Settings", in_signature="u", out_signature="")
    def SetColorScheme(self, scheme):
        self.scheme = dbus.UInt32(scheme)
        self.SettingChanged(APPEARANCE, "color-scheme", self.scheme)


bus = dbus.SessionBus()
name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
settings = Settings(bus, int(sys.argv[1]))
print("ready", flush=True)
GLib.MainLoop().run()
