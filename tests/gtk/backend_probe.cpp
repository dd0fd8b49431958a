// Drives the GTK backend alone, for the integration tests: one window like
// the application's main window, a fixed page from the app scheme, IPC
// answered by echo, optionally a tray icon. Prints one line per event on
// stdout; reads commands on stdin ("op close", "state", "menus", "exit N").
//
//   backend_probe [--tray] [--menu-on-left-click] [--prevent-close] [--iframe=URL] [--stall-page]
// With --stall-page the page itself is never answered, so its load never finishes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "umbra/backends/gtk/gtk_backend.h"
#include "umbra/core/app_origin.h"
#include "umbra/core/json.h"

namespace {

using namespace umbra;

// The origin the probe serves its pages from.
const AppOrigin kOrigin{"nalvio", "localhost"};

// The flush after every line lets a test reading the pipe see each event at once, instead of when
// the stdio buffer fills.
void out(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Set from the command line in main; an empty iframe means the page gets no frame.
struct Options {
  bool tray = false;
  bool menu_on_left_click = false;
  bool prevent_close = false;
  bool stall_page = false;
  std::string iframe;
};

// The page served at the origin's root. Its script reaches the backend only through the umbra:ipc
// and umbra:ipc-reply document events and matches each reply to its call by id. Calls 1 to 4 and
// 20 are fixed, while size and drag reports count up from 100. When o.iframe is set, an iframe at
// that URL follows the script.
std::string page(const Options& o) {
  std::string iframe = o.iframe.empty() ? "" : "<iframe src=\"" + o.iframe + "\"></iframe>";
  return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>probe</title></head><body>
<h1>probe</h1><script>
const call = (id, msg) => new Promise((resolve) => {
  document.addEventListener('umbra:ipc-reply', function on(e) {
    const r = JSON.parse(e.detail);
    if (r.id !== id) return;
    document.removeEventListener('umbra:ipc-reply', on);
    resolve(r);
  });
  document.dispatchEvent(new CustomEvent('umbra:ipc', { detail: JSON.stringify(Object.assign({ id }, msg)) }));
});
// A test frame reports what of the bridge it found; sent on as call 20.
addEventListener('message', (e) => {
  if (e.data && e.data.probeFrame) call(20, Object.assign({ kind: 'iframe' }, e.data.probeFrame));
});
// Not a text: answered by the relay itself, never relayed.
document.dispatchEvent(new CustomEvent('umbra:ipc', { detail: { id: 12 } }));
(async () => {
  let fetched;
  try {
    const r = await fetch('/data.json');
    fetched = { status: r.status, type: r.headers.get('content-type'), body: await r.text(),
                headers: [r.headers.get('x-good'), r.headers.get('x-bad'), r.headers.get('x-injected')] };
  } catch (e) { fetched = { error: String(e) }; }
  // The page claims another sender; only the relay's frame URL may count.
  const r = await call(1, { kind: 'fetch', fetched, frameUrl: 'nalvio://forged/' });
  await call(2, { kind: 'roundtrip', reply: r });
  // Faults: a missing file, a request and a call that nobody answers.
  const missing = (await fetch('/missing')).status;
  let dropped;
  try { await fetch('/drop'); dropped = 'answered'; } catch (e) { dropped = 'failed'; }
  const droppedCall = await call(3, { kind: 'drop' });
  const runs = Number(localStorage.getItem('runs') || 0) + 1;
  localStorage.setItem('runs', String(runs));
  await call(4, { kind: 'faults', missing, dropped, droppedCall, runs });
  // Page zoom changes the width in CSS pixels.
  let n = 100;
  const size = () => ({ kind: 'width', width: innerWidth, height: innerHeight });
  addEventListener('resize', () => call(++n, size()));
  call(n, size());
  // A press asks for a window move, as a page's drag region does.
  addEventListener('mousedown', () => call(++n, { kind: 'drag' }));
})();
</script>)" +
         iframe + R"(</body></html>)";
}

// Bytes of a 32 x 32 RGBA disc, kept for the program's whole life like the
// application's own icon.
const std::vector<std::uint8_t>& icon_bytes() {
  // A function-local static, built on the first call only; the reference returned stays valid
  // until exit, which the tray's icon view relies on.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Pixel (x, y) starts at byte (y*32+x)*4 in RGBA order; for example, pixel (1, 0) starts
        // at byte 4.
        std::uint8_t* p = &b[(y * 32 + x) * 4];
        int dx = x - 16, dy = y - 16;
        p[0] = 230;
        p[1] = 120;
        p[2] = 20;
        // Opaque only strictly inside radius 14 around (16, 16), since 196 is 14 squared. Pixel
        // (16, 2) has dy = -14, gives 196 and stays transparent; pixel (16, 3) gives 169 and is
        // opaque.
        p[3] = dx * dx + dy * dy < 196 ? 255 : 0;
      }
    return b;
  }();
  return bytes;
}

const char* button_name(MouseButton b) {
  // Any button that is neither Left nor Right is reported as "middle".
  return b == MouseButton::Left ? "left" : b == MouseButton::Right ? "right" : "middle";
}

// Mapped popup menus: the probe's own view of whether a tray menu is open.
int mapped_menus(GdkRectangle* where = nullptr) {
  // Counts mapped toplevels whose child is a GtkMenu, which is how GTK hosts popup menus. When
  // where is given, it gets the frame extents of the last such menu in the list, so with two menus
  // open it describes only one of them.
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(w)) {
      ++n;
      if (where) gdk_window_get_frame_extents(gtk_widget_get_window(w), where);
    }
  }
  // Only the list is freed; the windows it points at are left alone.
  g_list_free(all);
  return n;
}

// Gets every backend callback and turns each into one stdout line, and it also runs the stdin
// commands that main posts. window_ stays 0 until on_ready creates the window, so commands read
// before the WINDOW line address id 0.
class ProbeSink : public BackendSink {
 public:
  ProbeSink(Backend& b, Options o) : b_(b), o_(std::move(o)) {}

  // READY is printed before the window exists. A failed window prints WINDOW_FAILED, ends the loop
  // with code 3 and makes no tray.
  void on_ready() override {
    out("READY");
    WindowSettings w;
    w.title = "Nalvio";
    w.width = 1280;
    w.height = 800;
    w.minWidth = 960;
    w.minHeight = 600;
    w.decorations = false;
    w.zoomHotkeysEnabled = true;
    WebViewSetup v;
    v.origin = kOrigin;
    v.url = kOrigin.serialized() + "/";
    v.init_script = "window.__probeInit = true;";
    v.devtools = true;
    // The web view's data and cache go to a probe subfolder of the user's XDG data and cache
    // folders, so probe runs that see the same folders share them.
    const char* data = g_get_user_data_dir();
    const char* cache = g_get_user_cache_dir();
    v.data_dir = std::string(data) + "/probe";
    v.cache_dir = std::string(cache) + "/probe";
    auto made = b_.create_window(w, v);
    if (!made) {
      out("WINDOW_FAILED " + made.error().message);
      b_.request_exit(3);
      return;
    }
    window_ = *made;
    out("WINDOW " + std::to_string(window_));
    if (o_.tray) make_tray();
  }

  void make_tray() {
    // Items, then the menu, then the tray. The first failure prints one TRAY_FAILED line and
    // stops, so TRAY_CREATED never follows it. The item ids come back in MENU lines.
    auto open = b_.create_menu_item({"open", "Abrir Nalvio", true, std::nullopt});
    auto quit = b_.create_menu_item({"quit", "Salir", true, std::nullopt});
    if (!open || !quit) return out("TRAY_FAILED items");
    auto menu = b_.create_menu({*open, *quit});
    if (!menu) return out("TRAY_FAILED " + menu.error().message);
    TraySpec spec;
    spec.id = "probe-1";
    spec.title = "Nalvio";
    const auto& bytes = icon_bytes();
    // The span points into icon_bytes, whose storage lives for the whole program.
    spec.icon = Image{std::span<const std::uint8_t>(bytes.data(), bytes.size()), 32, 32};
    spec.menu = *menu;
    spec.menu_on_left_click = o_.menu_on_left_click;
    auto tray = b_.create_tray(spec);
    if (!tray) return out("TRAY_FAILED " + tray.error().message);
    out("TRAY_CREATED");
  }

  void on_window_event(WindowId window, WindowEvent& event) override {
    // Event kinds not listed here produce no line.
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, CloseRequested>) {
            out("EVENT close-requested");
            // With --prevent-close, the hide is asked for and the close is cancelled, and HIDDEN
            // reports how the hide went. Without the option, the close goes ahead after the EVENT
            // line.
            if (o_.prevent_close) {
              auto hidden = b_.window_op(window, WindowOp::Hide);
              e.prevent_close();
              out(std::string("HIDDEN ") + (hidden ? "ok" : hidden.error().message));
            }
          } else if constexpr (std::is_same_v<T, Resized>) {
            out("EVENT resized " + std::to_string(int(e.size.width)) + "x" +
                std::to_string(int(e.size.height)));
          } else if constexpr (std::is_same_v<T, Destroyed>) {
            out("EVENT destroyed");
          } else if constexpr (std::is_same_v<T, ThemeChanged>) {
            out(std::string("EVENT theme dark=") + (e.dark ? "1" : "0"));
          } else if constexpr (std::is_same_v<T, Focused>) {
            out(std::string("EVENT focused ") + (e.focused ? "1" : "0"));
          }
        },
        event);
  }

  void on_menu_event(const MenuEvent& event) override {
    out("MENU " + event.id);
    // Only the "quit" item ends the loop, with code 0; "open" is just reported.
    if (event.id == "quit") b_.request_exit(0);
  }

  // The line is built before the move filter is checked. It carries the number of menus open at
  // that moment, so a test can see whether a click opened the tray menu, and rect gives only the
  // icon's size.
  void on_tray_event(TrayId, const TrayIconEvent& event) override {
    std::string line = "TRAY id=" + event.id + " ";
    if (auto* c = std::get_if<TrayClick>(&event.kind))
      line += std::string("click ") + button_name(c->button) +
              (c->button_state == MouseButtonState::Down ? " down" : " up");
    else if (auto* d = std::get_if<TrayDoubleClick>(&event.kind))
      line += std::string("double ") + button_name(d->button);
    else if (std::holds_alternative<TrayEnter>(event.kind))
      line += "enter";
    else if (std::holds_alternative<TrayMove>(event.kind))
      line += "move";
    else
      line += "leave";
    line += " menus=" + std::to_string(mapped_menus());
    line += " rect=" + std::to_string(int(event.rect.size.width)) + "x" +
            std::to_string(int(event.rect.size.height));
    // Moves come in floods; the tests need only the first.
    if (std::holds_alternative<TrayMove>(event.kind) && seen_move_) return;
    // Never reset, so only the first move of the whole run is printed.
    if (std::holds_alternative<TrayMove>(event.kind)) seen_move_ = true;
    out(line);
  }

  // Each request is logged as SCHEME first. The root, /data.json and 404 answers are sent from a
  // detached thread, while the stalled root and /drop never call their responder.
  void on_scheme_request(WindowId, std::string url, SchemeResponder respond) override {
    out("SCHEME " + url);
    SchemeResponse r;
    const std::string origin = kOrigin.serialized();
    // Every answered response carries this header, the 404 included.
    r.headers = {{"Access-Control-Allow-Origin", origin}};
    std::string body;
    if (url == origin + "/data.json") {
      body = R"({"probe":"data"})";
      r.headers.push_back({"Content-Type", "application/json"});
      r.headers.push_back({"Access-Control-Expose-Headers", "*"});
      r.headers.push_back({"X-Good", "yes"});
      // Would split the header block: dropped, the rest still sent.
      r.headers.push_back({"X-Bad", "a\r\nX-Injected: 1"});
    } else if (url == origin + "/" && o_.stall_page) {
      // Held in held_, the responder lives as long as the sink does.
      held_.push_back(std::move(respond));  // kept, never called
      return;
    } else if (url == origin + "/") {
      body = page(o_);
      r.headers.push_back({"Content-Type", "text/html"});
    } else if (url == origin + "/drop") {
      // The responder goes out of scope here without ever being called.
      return;  // the responder goes unanswered
    } else {
      r.status = 404;
      r.headers.push_back({"Content-Type", "text/plain"});
      body = "not found";
    }
    r.body.assign(body.begin(), body.end());
    // Answered from another thread, as the framework's workers do.
    std::thread([respond, r = std::move(r)]() mutable { respond(std::move(r)); }).detach();
  }

  // The log shows frame_url as the backend delivered it, not the frameUrl field inside the body,
  // which is how the page's forged sender is checked.
  void on_ipc_message(WindowId, IpcMessage message, IpcResponder respond) override {
    out("IPC frame=" + message.frame_url + " body=" + message.body);
    // A plain substring match on the compact text that JSON.stringify produces, so a body with
    // spaces around the colon would not match.
    if (message.body.find(R"("kind":"drag")") != std::string::npos) {
      auto s = b_.window_op(window_, WindowOp::StartDragging);
      out(std::string("OP drag ") + (s ? "ok" : s.error().message));
    }
    if (message.body.find(R"("kind":"drop")") != std::string::npos) return;  // never answered
    // The reply echoes the received body with success true; for example, call 2 carries call 1's
    // whole reply back.
    std::thread([respond, body = message.body] { respond(true, body); }).detach();
  }

  // Runs on the main thread, because main posts each stdin line through the backend. Lines that
  // match no command are ignored without output.
  void command(const std::string& line) {
    if (line.rfind("op ", 0) == 0) {
      static const std::map<std::string, WindowOp> ops = {
          {"show", WindowOp::Show},
          {"hide", WindowOp::Hide},
          {"unminimize", WindowOp::Unminimize},
          {"focus", WindowOp::SetFocus},
          {"minimize", WindowOp::Minimize},
          {"maximize", WindowOp::Maximize},
          {"unmaximize", WindowOp::Unmaximize},
          {"toggle_maximize", WindowOp::ToggleMaximize},
          {"close", WindowOp::Close},
          {"drag", WindowOp::StartDragging},
          {"devtools", WindowOp::ToggleDevtools}};
      // The text after "op " selects the operation; for example, "op close" runs WindowOp::Close
      // and prints "OP close ok" or the error message.
      auto it = ops.find(line.substr(3));
      if (it == ops.end()) return out("OP unknown");
      auto s = b_.window_op(window_, it->second);
      out("OP " + it->first + " " + (s ? "ok" : s.error().message));
    } else if (line == "raise") {
      // The application's raise sequence, in one turn of the loop.
      std::string r = "RAISE";
      // Each step's outcome is appended in order, for example "RAISE ok ok error" when only the
      // focus step fails.
      for (WindowOp op : {WindowOp::Show, WindowOp::Unminimize, WindowOp::SetFocus})
        r += b_.window_op(window_, op) ? " ok" : " error";
      out(r);
    } else if (line.rfind("desktop-theme ", 0) == 0) {
      // What a desktop's settings daemon does when the user switches themes.
      g_object_set(gtk_settings_get_default(), "gtk-theme-name", line.substr(14).c_str(), nullptr);
      out("THEME set");
    } else if (line == "state") {
      auto s = b_.window_state(window_);
      if (!s) return out("STATE " + s.error().message);
      Json j;
      j["title"] = s->title;
      j["inner"] = {s->inner_size.width, s->inner_size.height};
      j["outer"] = {s->outer_size.width, s->outer_size.height};
      j["position"] = {s->outer_position.x, s->outer_position.y};
      j["visible"] = s->visible;
      j["minimized"] = s->minimized;
      j["maximized"] = s->maximized;
      j["focused"] = s->focused;
      j["decorated"] = s->decorated;
      j["resizable"] = s->resizable;
      j["dark"] = s->dark;
      out("STATE " + j.dump());
    } else if (line == "menus") {
      GdkRectangle r{};
      // r stays all zeros when no menu is open, and then the "at" part is left out.
      int n = mapped_menus(&r);
      out("MENUS " + std::to_string(n) +
          (n ? " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                   std::to_string(r.width) + "x" + std::to_string(r.height)
             : ""));
    } else if (line == "monitors") {
      // Only the first monitor's size is printed, after the count.
      auto m = b_.monitors();
      out("MONITORS " + std::to_string(m.size()) +
          (m.empty() ? ""
                     : " " + std::to_string(int(m[0].size.width)) + "x" +
                           std::to_string(int(m[0].size.height))));
    } else if (line.rfind("eval ", 0) == 0) {
      // Only the sending is reported; the script's result never comes back here.
      b_.eval_script(window_, line.substr(5));
      out("EVAL sent");
    } else if (line.rfind("exit ", 0) == 0) {
      // atoi gives 0 for text that is not a number, so "exit x" ends with code 0.
      b_.request_exit(std::atoi(line.c_str() + 5));
    }
  }

 private:
  Backend& b_;
  Options o_;
  WindowId window_ = 0;
  bool seen_move_ = false;
  std::vector<SchemeResponder> held_;
};

}  // namespace

// Unknown arguments are ignored; --iframe= takes everything after its first 9 characters as the
// URL.
int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--tray")
      o.tray = true;
    else if (a == "--menu-on-left-click")
      o.menu_on_left_click = true;
    else if (a == "--prevent-close")
      o.prevent_close = true;
    else if (a == "--stall-page")
      o.stall_page = true;
    else if (a.rfind("--iframe=", 0) == 0)
      o.iframe = a.substr(9);
  }
  auto backend = make_gtk_backend();
  // Without a working init nothing else is tried, and the exit code is 4.
  if (auto s = backend->init(); !s) {
    out("INIT_FAILED " + s.error().message);
    return 4;
  }
  // With no runtime, the dialog is shown and DIALOG_CLOSED is printed once the call returns. The
  // program then ends with 101 without entering the loop.
  if (!backend->webview_runtime_version()) {
    out("RUNTIME missing");
    backend->show_missing_runtime_dialog({"Error",
                                          "Could not find the runtime.\n\nDownload it from ",
                                          "https://example.com/runtime", "\n\nThat is all.\n"});
    out("DIALOG_CLOSED");
    return 101;
  }
  out("RUNTIME " + *backend->webview_runtime_version());
  // Lives until main returns, which outlasts run, so the posted commands that capture it by
  // reference find it alive while the loop runs.
  ProbeSink sink(*backend, o);
  // Commands arrive on a worker thread and are carried out on the main one.
  std::thread([&] {
    // Each line is copied into its posted task, so the next getline can overwrite this buffer
    // safely.
    std::string line;
    while (std::getline(std::cin, line)) backend->post([&sink, line] { sink.command(line); });
  }).detach();
  // The code passed to request_exit comes back here, is printed as EXIT and becomes the process's
  // exit code.
  int code = backend->run(sink);
  out("EXIT " + std::to_string(code));
  return code;
}
