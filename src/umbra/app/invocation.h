#pragma once
// One command call as a facility sees it.
#include <cstdint>
#include <functional>
#include <string>

#include "umbra/app/backend.h"
#include "umbra/core/json.h"

namespace umbra {

class AppHandle;
class ResourceTable;

struct Caller {
  WindowId window = 0;
  std::string window_label;
  std::string webview_label;
  std::uint64_t page = 0;  // the page load the call came from (PageLoads)
};

// A page callback that receives ordered messages (for example download progress).
class Channel {
 public:
  Channel() = default;
  Channel(std::uint32_t id, std::function<void(const Json&)> deliver)
      : id_(id), deliver_(std::move(deliver)) {}
  std::uint32_t id() const { return id_; }
  void send(const Json& message) const {
    if (deliver_) deliver_(message);
  }

 private:
  std::uint32_t id_ = 0;
  std::function<void(const Json&)> deliver_;
};

struct Invocation {
  AppHandle& app;
  std::string command;  // the part after "|"
  Json args;
  Caller caller;
  ResourceTable& resources;
};

}  // namespace umbra
