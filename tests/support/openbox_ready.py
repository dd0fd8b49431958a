"""When openbox, the stand-in window manager, handles requests.

openbox sets _NET_SUPPORTING_WM_CHECK early in its start, before it handles
any request. A request that reaches it in between (a panel's map request, a
window's first configure) can be read and then left unhandled until its next X
event arrives; on a real desktop one always comes soon, on a quiet test display
none comes and the window stays unmapped. So it is ready once it has answered a
request of ours: a switch of desktops, sent again on every look (each one is a
new event, so a request of ours left waiting is woken by the next).
"""


def wait_until_handling_requests(x_tool, wait_for):
    """x_tool(*argv) runs an X tool on the display and returns its output;
    wait_for(pred, what) is the caller's bounded wait."""
    for desktop in (1, 0):
        def switched():
            x_tool("xdotool", "set_desktop", str(desktop))
            return "_NET_CURRENT_DESKTOP(CARDINAL) = %d\n" % desktop in x_tool("xprop", "-root",
                                                                                  "_NET_CURRENT_DESKTOP")
        wait_for(switched, "the window manager to switch to desktop %d" % desktop)
