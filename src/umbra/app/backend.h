#pragma once
// The one narrow interface between the platform-neutral framework and a
// platform. Everything here that touches a window, web view, menu or tray
// is called on the main thread; post() and request_exit() may be called
// from any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "umbra/app/window_state.h"
#include "umbra/core/app_config.h"
#include "umbra/core/events.h"
#include "umbra/core/result.h"

namespace umbra {

using WindowId = std::uint64_t;
using MenuItemId = std::uint64_t;
using MenuId = std::uint64_t;
using TrayId = std::uint64_t;

struct MenuItemSpec {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct TraySpec {
  std::string id;
  std::string title;  // the application's name, where the platform shows one
  Image icon;
  std::optional<MenuId> menu;
  bool menu_on_left_click = true;
};

enum class WindowOp {
  Show,
  Hide,
  Unminimize,
  SetFocus,
  Minimize,
  Maximize,
  Unmaximize,
  ToggleMaximize,
  Close,
  StartDragging,
  ToggleDevtools,
};
const char* window_op_name(WindowOp op);

// How the web view of a new window is set up.
struct WebViewSetup {
  // The application's own origin: its scheme is served through
  // on_scheme_request, and only its frames get the scripts.
  AppOrigin origin;
  std::string url;          // absolute URL of the first page
  std::string init_script;  // runs at document start in every frame of the application's origin
  std::string data_dir;     // persistent storage (local storage, caches)
  std::string cache_dir;
  bool keep_storage = true;  // false: nothing is written to disk, nothing outlives the run
  bool devtools = false;
  std::optional<Image> window_icon;  // the application's default window icon, used in place
};

struct MissingRuntimeDialog {
  std::string title;
  std::string text_before_link;
  std::string link;  // target and text of the one hyperlink
  std::string text_after_link;
};

// A request to the application's own origin; answered from any thread.
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};
using SchemeResponder = std::function<void(SchemeResponse)>;

// A message from a page. frame_url is what the platform itself reports
// about the sending frame, never what the message says about its sender.
struct IpcMessage {
  std::string body;
  std::string frame_url;
};
// Settles the page's pending call: ok with a JSON text, or an error text.
using IpcResponder = std::function<void(bool ok, std::string payload)>;

// Implemented by the framework; the backend calls it on the main thread.
class BackendSink {
 public:
  virtual ~BackendSink() = default;
  virtual void on_ready() = 0;
  virtual void on_window_event(WindowId window, WindowEvent& event) = 0;
  virtual void on_menu_event(const MenuEvent& event) = 0;
  virtual void on_tray_event(TrayId tray, const TrayIconEvent& event) = 0;
  virtual void on_scheme_request(WindowId window, std::string url, SchemeResponder respond) = 0;
  virtual void on_ipc_message(WindowId window, IpcMessage message, IpcResponder respond) = 0;
  // The window's web view committed a new document: the page it showed is gone.
  virtual void on_page_load(WindowId) {}
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Runtime.
  virtual Status init() = 0;
  virtual std::optional<std::string> webview_runtime_version() = 0;
  virtual void show_missing_runtime_dialog(
      const MissingRuntimeDialog& dialog) = 0;  // until dismissed
  virtual int run(BackendSink& sink) = 0;       // the event loop; returns the exit code
  // Called on the main thread once the loop has ended: takes every window and
  // tray icon off the screen at once, before the slower clean-up that follows.
  virtual void withdraw() = 0;
  virtual void request_exit(int code) = 0;
  virtual void post(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
  virtual void open_with_default_handler(const std::string& url) = 0;

  // Windows and web views.
  virtual Result<WindowId> create_window(const WindowSettings& settings,
                                         const WebViewSetup& webview) = 0;
  virtual Status window_op(WindowId window, WindowOp op) = 0;
  virtual Result<WindowState> window_state(WindowId window) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual PhysicalPosition cursor_position() = 0;
  virtual void eval_script(WindowId window, std::string script) = 0;

  // Menus and tray icons.
  virtual Result<MenuItemId> create_menu_item(const MenuItemSpec& spec) = 0;
  virtual Result<MenuId> create_menu(const std::vector<MenuItemId>& items) = 0;
  virtual Result<TrayId> create_tray(const TraySpec& spec) = 0;
  virtual void destroy_menu_item(MenuItemId item) = 0;
  virtual void destroy_menu(MenuId menu) = 0;
  virtual void destroy_tray(TrayId tray) = 0;
};

}  // namespace umbra
