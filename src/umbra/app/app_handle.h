#pragma once
// What handlers and facilities reach the running application through.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/app/backend.h"
#include "umbra/app/invocation.h"
#include "umbra/app/page_loads.h"
#include "umbra/app/resource_table.h"
#include "umbra/app/worker_pool.h"
#include "umbra/core/app_config.h"

namespace umbra {

class Manager;
class AppHandle;

// A window that holds a web view, found by its label.
class WindowHandle {
 public:
  WindowHandle(Manager& manager, WindowId id, std::string label)
      : manager_(&manager), id_(id), label_(std::move(label)) {}

  WindowId id() const { return id_; }
  const std::string& label() const { return label_; }

  Status show();
  Status hide();
  Status unminimize();
  Status set_focus();
  Status op(WindowOp op);
  Result<WindowState> state();
  void eval(std::string script);

 private:
  Manager* manager_;
  WindowId id_;
  std::string label_;
};

class MenuItem {
 public:
  MenuItem(Manager& manager, MenuItemId id) : manager_(&manager), id_(id) {}
  MenuItem(MenuItem&& other) noexcept : manager_(other.manager_), id_(other.id_) {
    other.manager_ = nullptr;
  }
  MenuItem& operator=(MenuItem&&) = delete;
  ~MenuItem();
  MenuItemId id() const { return id_; }

 private:
  Manager* manager_;
  MenuItemId id_;
};

class Menu {
 public:
  Menu(Manager& manager, MenuId id, std::vector<MenuItem> items)
      : manager_(&manager), id_(id), items_(std::move(items)) {}
  Menu(Menu&& other) noexcept
      : manager_(other.manager_), id_(other.id_), items_(std::move(other.items_)) {
    other.manager_ = nullptr;
  }
  Menu& operator=(Menu&&) = delete;
  ~Menu();
  MenuId id() const { return id_; }

 private:
  Manager* manager_;
  MenuId id_;
  std::vector<MenuItem> items_;
};

using MenuEventHandler = std::function<void(AppHandle&, const MenuEvent&)>;

class TrayIcon;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

// A tray icon stays in the notification area until the program ends,
// whether or not its handle is kept.
class TrayIcon {
 public:
  TrayIcon(Manager& manager, TrayId id, std::string tray_id)
      : manager_(&manager), id_(id), tray_id_(std::move(tray_id)) {}
  TrayId handle() const { return id_; }
  const std::string& id() const { return tray_id_; }
  AppHandle app_handle() const;

 private:
  Manager* manager_;
  TrayId id_;
  std::string tray_id_;
};

class TrayIconBuilder {
 public:
  // Starts with the automatic identifier: process id, "-", a process-wide counter from 1.
  explicit TrayIconBuilder(AppHandle& app);
  TrayIconBuilder& icon(Image image);
  TrayIconBuilder& menu(Menu menu);
  TrayIconBuilder& show_menu_on_left_click(bool on);
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);
  Result<TrayIcon> build();

 private:
  Manager* manager_;
  std::string id_;
  std::optional<Image> icon_;
  std::optional<Menu> menu_;
  bool menu_on_left_click_ = true;
  MenuEventHandler menu_handler_;
  TrayIconEventHandler icon_handler_;
};

using SetupFn = std::function<Status(AppHandle&)>;
using WindowEventHandler = std::function<void(WindowHandle&, WindowEvent&)>;
// Told every window event after the application's handlers.
using WindowObserver =
    std::function<void(AppHandle&, WindowId, const std::string& label, const WindowEvent&)>;
using ChannelFactory =
    std::function<Result<Channel>(WindowId, std::uint64_t page, const Json& arg)>;

class AppHandle {
 public:
  explicit AppHandle(Manager& manager) : manager_(&manager) {}

  const AppConfig& config() const;
  const PackageInfo& package_info() const;
  std::optional<Image> default_window_icon() const;
  const std::string& command_key() const;
  // The process's command-line arguments as the framework saw them at start.
  const std::vector<std::string>& args() const;

  std::optional<WindowHandle> get_webview_window(std::string_view label);
  std::vector<WindowHandle> webview_windows();

  Result<MenuItem> menu_item(std::string id, std::string text, bool enabled,
                             std::optional<std::string> accelerator);
  Result<Menu> menu(std::vector<MenuItem> items);

  // Asks the event loop to end the program with this code.
  void exit(int code);
  // Asks the event loop to end and the program to start again.
  void restart();
  // Runs the exit clean-up and ends the process now, from any thread.
  [[noreturn]] void exit_now(int code);

  void post(std::function<void()> task);
  // Runs task on the main thread and waits for it (at once when already
  // there). False when the event loop ended before it could run.
  bool run_on_main(const std::function<void()>& task);
  // Asked to stop when the application ends: slow work watches it and gives up.
  std::stop_token stop_token() const;
  void spawn(std::function<void()> task);
  ResourceTable& resources(WindowId window);
  // Marks the calling worker as waiting on slow work (a transfer) until the section ends.
  WorkerPool::SlowSection slow_section();
  // Tells the facilities that the application ends, once; later calls do nothing.
  void run_exit_cleanup();

  // The displays and the pointer, read on the main thread; nothing once the loop has ended.
  std::vector<Monitor> monitors();
  PhysicalPosition cursor_position();

  // Evaluates script in the window's page `page`, unless the window shows
  // another page or is gone by the time it would run. From any thread.
  void eval_in_page(WindowId window, std::uint64_t page, std::string script);
  void observe_window_events(WindowObserver observer);
  void observe_page_loads(PageLoads::Observer observer);
  // Where channels come from (the framework's channel facility sets it).
  void provide_channels(ChannelFactory factory);
  // A channel for the page that made the call.
  Result<Channel> make_channel(const Caller& caller, const Json& arg);

 private:
  friend Manager& manager_of(const AppHandle& app);
  Manager* manager_;
};

}  // namespace umbra
