"""Listens for X11 startup-notification messages, as a launcher does to end its busy cursor.

The messages (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO for the rest) are client messages
sent to the root window with PropertyChangeMask, 20 bytes each, together one UTF-8 text ending
in a NUL byte; the pieces of one text come from one window. Writes each complete message as one
JSON line to standard output, read as a launcher reads it: {"type": "remove", "ID": "..."} from
`remove: ID=...` (values may be quoted, and a backslash takes the next character as it is).
Prints "ready" first, once the root window's events are selected."""

import json
import sys

from Xlib import X, display

connection = display.Display()
root = connection.screen().root
begin = connection.intern_atom("_NET_STARTUP_INFO_BEGIN")
more = connection.intern_atom("_NET_STARTUP_INFO")
root.change_attributes(event_mask=X.PropertyChangeMask)
connection.sync()
print("ready", flush=True)


def parsed(text: str) -> dict:
    kind, _, rest = text.partition(":")
    fields, key, value, quoted, escaped, in_value = {"type": kind}, "", "", False, False, False
    for c in rest + " ":
        if not in_value:
            if c == "=":
                in_value = True
            elif c != " ":
                key += c
        elif escaped:
            value, escaped = value + c, False
        elif c == "\\":
            escaped = True
        elif c == '"':
            quoted = not quoted
        elif c == " " and not quoted:
            fields[key], key, value, in_value = value, "", "", False
        else:
            value += c
    return fields


pending: dict[int, bytes] = {}   # by sending window
while True:
    event = connection.next_event()
    if event.type != X.ClientMessage or event.client_type not in (begin, more):
        continue
    fmt, data = event.data
    if fmt != 8:
        continue
    window = event.window.id
    if event.client_type == begin:
        pending[window] = b""
    elif window not in pending:
        continue   # the rest of a message whose beginning came before we listened
    text = pending[window] + bytes(data)
    if b"\0" in text:
        del pending[window]
        message = text.split(b"\0", 1)[0].decode("utf-8", errors="replace")
        print(json.dumps(parsed(message), ensure_ascii=False), flush=True)
    else:
        pending[window] = text
