#!/usr/bin/python3
"""A stand-in desktop portal: org.freedesktop.portal.Settings with the one
setting a program reads for light or dark, org.freedesktop.appearance
color-scheme (0 no preference, 1 dark, 2 light).

    stand_in_portal.py SCHEME [--version 1]
Version 1 portals have no ReadOne. stdin: "set N" (changes the value and
emits SettingChanged). stdout: "READY", "READ <method>", "SET N".
"""
import sys
import threading

from gi.repository import Gio, GLib

NAMESPACE, KEY = "org.freedesktop.appearance", "color-scheme"
READ_ONE = """<method name="ReadOne"><arg type="s" name="namespace" direction="in"/>
<arg type="s" name="key" direction="in"/><arg type="v" name="value" direction="out"/></method>"""
XML = """<node><interface name="org.freedesktop.portal.Settings">
<method name="ReadAll"><arg type="as" name="namespaces" direction="in"/>
<arg type="a{sa{sv}}" name="value" direction="out"/></method>
<method name="Read"><arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
<arg type="v" name="value" direction="out"/></method>
%s
<signal name="SettingChanged"><arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/></signal>
<property name="version" type="u" access="read"/>
</interface></node>"""


def say(line):
    print(line, flush=True)


def main():
    scheme = int(sys.argv[1])
    version = int(sys.argv[sys.argv.index("--version") + 1]) if "--version" in sys.argv else 2
    state = {"scheme": scheme}
    node = Gio.DBusNodeInfo.new_for_xml(XML % (READ_ONE if version >= 2 else ""))
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def method(conn, sender, path, iface, name, params, invocation):
        say("READ " + name)
        value = GLib.Variant("u", state["scheme"])
        if name == "ReadAll":
            invocation.return_value(GLib.Variant("(a{sa{sv}})", ({NAMESPACE: {KEY: value}},)))
            return
        ns, key = params.unpack()
        if (ns, key) != (NAMESPACE, KEY):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        elif name == "Read":
            # Read wraps the value in a variant of its own.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))
        else:
            invocation.return_value(GLib.Variant("(v)", (value,)))

    def prop(conn, sender, path, iface, name):
        return GLib.Variant("u", version)

    bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], method, prop, None)

    def commands():
        for line in sys.stdin:
            words = line.split()
            if words[:1] == ["set"]:
                GLib.idle_add(change, int(words[1]))
        GLib.idle_add(loop.quit)

    def change(n):
        state["scheme"] = n
        bus.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                        "SettingChanged", GLib.Variant("(ssv)", (NAMESPACE, KEY, GLib.Variant("u", n))))
        bus.flush_sync(None)
        say("SET %d" % n)

    def acquired(*_):
        say("READY")
        threading.Thread(target=commands, daemon=True).start()

    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   acquired, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
