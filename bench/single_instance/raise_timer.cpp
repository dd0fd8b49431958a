// Times how long a window takes to come forward: from the moment a trigger
// is sent to the window being mapped and the window manager's active window.
//
//   raise_timer WINDOW_ID TRIGGER
// TRIGGER is one of
//   launch:PROGRAM      starts PROGRAM (a later launch that hands over)
//   activate:PID        calls Activate on PID's StatusNotifierItem on the session bus
//   signal:PID          sends SIGUSR1 (the baseline presents its window on it)
// The window must be hidden when this starts. Prints the milliseconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

Window active_window(Display* x, Window root, Atom active) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(x, root, active, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                         &data) == Success &&
      data && n == 1)
    w = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return w;
}

std::string item_of(GDBusConnection* bus, const std::string& pid) {
  GVariant* names = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
      nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  std::string found;
  if (!names) return found;
  GVariantIter* it = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &it);
  const std::string prefix = "org.kde.StatusNotifierItem-" + pid + "-";
  while (g_variant_iter_next(it, "&s", &name))
    if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) found = name;
  g_variant_iter_free(it);
  g_variant_unref(names);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raise_timer WINDOW_ID TRIGGER\n");
    return 2;
  }
  Window target = std::strtoul(argv[1], nullptr, 0);
  std::string trigger = argv[2];
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 3;
  Window root = DefaultRootWindow(x);
  Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(x, root, PropertyChangeMask);
  XSelectInput(x, target, StructureNotifyMask);
  XSync(x, False);

  GDBusConnection* bus = nullptr;
  std::string item;
  if (trigger.rfind("activate:", 0) == 0) {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || (item = item_of(bus, trigger.substr(9))).empty()) return 4;
  }

  const auto start = Clock::now();
  pid_t child = 0;
  if (trigger.rfind("launch:", 0) == 0) {
    std::string program = trigger.substr(7);
    char* args[] = {program.data(), nullptr};
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, args, environ) != 0) return 5;
  } else if (bus) {
    GVariant* r = g_dbus_connection_call_sync(
        bus, item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
        g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!r) return 6;
    g_variant_unref(r);
  } else if (trigger.rfind("signal:", 0) == 0) {
    if (kill(std::atoi(trigger.c_str() + 7), SIGUSR1) != 0) return 7;
  } else {
    return 2;
  }

  bool mapped = false, focused = active_window(x, root, active) == target;
  const auto limit = start + std::chrono::seconds(30);  // hang guard
  while (!(mapped && focused) && Clock::now() < limit) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == MapNotify && e.xmap.window == target) mapped = true;
      if (e.type == PropertyNotify && e.xproperty.atom == active)
        focused = active_window(x, root, active) == target;
    }
    if (mapped && focused) break;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(x), &fds);
    timeval tv{0, 100000};
    select(ConnectionNumber(x) + 1, &fds, nullptr, nullptr, &tv);
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (child) waitpid(child, nullptr, 0);
  if (!(mapped && focused)) return 8;
  std::printf("%.3f\n", ms);
  return 0;
}
