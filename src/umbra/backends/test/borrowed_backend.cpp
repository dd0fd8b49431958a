/*
 * Lets the framework own a Backend outright while the test keeps the TestBackend it records into.
 * Every override forwards unchanged to one shared TestBackend. When the framework destroys its
 * unique_ptr, only one shared reference goes, so the test's own pointer can still read the log,
 * windows and trays afterwards.
 */
#include "umbra/backends/test/test_backend.h"

namespace umbra {
namespace {

// Adds no logic: results, errors and side effects, including the fail set and log, are exactly
// those of the wrapped TestBackend.
class BorrowedBackend : public Backend {
 public:
  explicit BorrowedBackend(std::shared_ptr<TestBackend> b) : b_(std::move(b)) {}
  Status init() override { return b_->init(); }
  std::optional<std::string> webview_runtime_version() override {
    return b_->webview_runtime_version();
  }
  void show_missing_runtime_dialog(const MissingRuntimeDialog& d) override {
    b_->show_missing_runtime_dialog(d);
  }
  int run(BackendSink& sink) override { return b_->run(sink); }
  void withdraw() override { b_->withdraw(); }
  void request_exit(int code) override { b_->request_exit(code); }
  void post(std::function<void()> task) override { b_->post(std::move(task)); }
  bool is_main_thread() const override { return b_->is_main_thread(); }
  void open_with_default_handler(const std::string& url) override {
    b_->open_with_default_handler(url);
  }
  Result<WindowId> create_window(const WindowSettings& s, const WebViewSetup& w) override {
    return b_->create_window(s, w);
  }
  Status window_op(WindowId w, WindowOp op) override { return b_->window_op(w, op); }
  Result<WindowState> window_state(WindowId w) override { return b_->window_state(w); }
  std::vector<Monitor> monitors() override { return b_->monitors(); }
  PhysicalPosition cursor_position() override { return b_->cursor_position(); }
  void eval_script(WindowId w, std::string s) override { b_->eval_script(w, std::move(s)); }
  Result<MenuItemId> create_menu_item(const MenuItemSpec& s) override {
    return b_->create_menu_item(s);
  }
  Result<MenuId> create_menu(const std::vector<MenuItemId>& items) override {
    return b_->create_menu(items);
  }
  Result<TrayId> create_tray(const TraySpec& s) override { return b_->create_tray(s); }
  void destroy_menu_item(MenuItemId i) override { b_->destroy_menu_item(i); }
  void destroy_menu(MenuId m) override { b_->destroy_menu(m); }
  void destroy_tray(TrayId t) override { b_->destroy_tray(t); }

 private:
  std::shared_ptr<TestBackend> b_;
};

}  // namespace

// Each call makes a new wrapper around the same object; the pointer must be non-null, since every
// forwarded call dereferences it.
std::unique_ptr<Backend> borrow_backend(std::shared_ptr<TestBackend> backend) {
  return std::make_unique<BorrowedBackend>(std::move(backend));
}

}  // namespace umbra
