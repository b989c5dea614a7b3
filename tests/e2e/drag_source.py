"""A small GTK window to drag things from, as a file manager or a browser offers a file or a link:
it offers `text/uri-list` (the given addresses) and plain text (the first one). Prints "ready"
once its window is mapped. Usage: drag_source.py TITLE ADDRESS..."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

URI_LIST, TEXT = 1, 2


def main():
    title, addresses = sys.argv[1], sys.argv[2:]
    window = Gtk.Window(title=title)
    window.set_default_size(200, 200)
    window.move(0, 0)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)
    targets = [Gtk.TargetEntry.new("text/uri-list", 0, URI_LIST),
               Gtk.TargetEntry.new("text/plain;charset=utf-8", 0, TEXT),
               Gtk.TargetEntry.new("UTF8_STRING", 0, TEXT)]
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets,
                         Gdk.DragAction.COPY | Gdk.DragAction.LINK)

    def offer(_widget, _context, data, info, _time):
        if info == URI_LIST:
            data.set_uris(addresses)
        else:
            data.set_text(addresses[0], -1)
    area.connect("drag-data-get", offer)
    window.connect("destroy", Gtk.main_quit)

    def ready(*_):
        print("ready", flush=True)
    window.connect("map-event", ready)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
