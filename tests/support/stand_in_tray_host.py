#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher with a host of its own, as a desktop's
panel has them: it takes the items' registrations, reads what a host reads
and sends what a host sends.

stdout: "READY", "REGISTERED <bus name> <object path>", "UNREGISTERED <bus name>",
        "REPLY <json>", "ERROR <text>".
stdin:  "props" (every property of the item, IconPixmap bytes as hex),
        "item METHOD SIGNATURE JSON" (a method of the item),
        "menu METHOD SIGNATURE JSON" (a method of the item's menu), "layout" (the whole menu).
"""
import json
import sys
import threading

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""


def say(line):
    print(line, flush=True)


def plain(v):
    """A variant as JSON: byte arrays as hex, everything else as it unpacks."""
    t = v.get_type_string()
    if t == "ay":
        return bytes(v.get_data_as_bytes().get_data()).hex()
    if t == "v":
        return plain(v.get_variant())
    if t.startswith("a{"):
        return {plain(e.get_child_value(0)): plain(e.get_child_value(1)) for e in (v.get_child_value(i) for i in range(v.n_children()))}
    if t.startswith("a") or t.startswith("("):
        return [plain(v.get_child_value(i)) for i in range(v.n_children())]
    return v.unpack()


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = {}  # service text -> (bus name, path)
    node = Gio.DBusNodeInfo.new_for_xml(XML)

    def watcher_call(conn, sender, path, iface, name, params, invocation):
        (service,) = params.unpack()
        if name == "RegisterStatusNotifierItem":
            # A bus name registers its /StatusNotifierItem; a path, an object of the caller.
            where = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            items[service] = where
            say("REGISTERED %s %s" % where)
            bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                            GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def watcher_prop(conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], watcher_call, watcher_prop, None)

    def owner_changed(conn, sender, path, iface, signal, params):
        name, old, new = params.unpack()
        if new:
            return
        for service, (bus_name, _) in list(items.items()):
            if bus_name == name:
                del items[service]
                say("UNREGISTERED " + service)

    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, owner_changed)

    def item():
        return next(iter(items.values()))

    def call(dest, path, iface, method, signature, args):
        try:
            params = GLib.Variant("(%s)" % signature, tuple(args)) if signature else None
            reply = bus.call_sync(dest, path, iface, method, params, None, Gio.DBusCallFlags.NONE, 20000, None)
            say("REPLY " + json.dumps(plain(reply) if reply is not None else None))
        except GLib.Error as e:
            say("ERROR " + e.message)

    def menu_path():
        bus_name, path = item()
        reply = bus.call_sync(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), None,
                              Gio.DBusCallFlags.NONE, 20000, None)
        return reply.unpack()[0]

    def command(line):
        words = line.split(" ", 3)
        try:
            if words[0] == "props":
                bus_name, path = item()
                call(bus_name, path, "org.freedesktop.DBus.Properties", "GetAll", "s", ["org.kde.StatusNotifierItem"])
            elif words[0] == "item":
                bus_name, path = item()
                call(bus_name, path, "org.kde.StatusNotifierItem", words[1], words[2], json.loads(words[3]))
            elif words[0] == "layout":
                call(item()[0], menu_path(), "com.canonical.dbusmenu", "GetLayout", "iias", [0, -1, []])
            elif words[0] == "menu":
                args = json.loads(words[3])
                if words[1] == "Event":  # the event's data is a variant
                    args[2] = GLib.Variant("i", args[2])
                call(item()[0], menu_path(), "com.canonical.dbusmenu", words[1], words[2], args)
        except Exception as e:  # noqa: BLE001 - reported to the test
            say("ERROR %s" % e)

    def commands():
        for line in sys.stdin:
            GLib.idle_add(lambda l=line.strip(): command(l) and False)
        GLib.idle_add(loop.quit)

    def acquired(*_):
        # The host of this panel, as real ones register themselves.
        say("READY")
        threading.Thread(target=commands, daemon=True).start()

    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierHost-stand-in", Gio.BusNameOwnerFlags.NONE, None, None)
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
