#include "umbra/facilities/builtin/builtin_facilities.h"

#include <string>

#include "umbra/facilities/builtin/app_facility.h"
#include "umbra/facilities/builtin/event_facility.h"
#include "umbra/facilities/builtin/path_facility.h"
#include "umbra/facilities/builtin/resources_facility.h"
#include "umbra/facilities/builtin/webview_facility.h"
#include "umbra/facilities/builtin/window_facility.h"

namespace umbra {
namespace {

// A facility without commands of its own: every call it gets is answered
// "Command <name> not found". The web application calls nothing of image,
// menu or tray; the native side uses menus and trays through AppHandle.
class NamedFacility : public Facility {
 public:
  explicit NamedFacility(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Facility>> make_builtin_facilities() {
  std::vector<std::unique_ptr<Facility>> out;
  out.push_back(make_path_facility());
  out.push_back(make_event_facility());
  out.push_back(make_window_facility());
  out.push_back(make_webview_facility());
  out.push_back(make_app_facility());
  out.push_back(make_resources_facility());
  for (const char* n : {"image", "menu", "tray"}) out.push_back(std::make_unique<NamedFacility>(n));
  return out;
}

}  // namespace umbra
