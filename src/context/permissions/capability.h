#pragma once
// What the web application may call, in catalogue terms. Only its expansion
// (the grant table) is kept at run time.
#include <string>
#include <vector>

namespace nalvio::context {

struct Capability {
  std::vector<std::string> windows;      // label patterns
  std::vector<std::string> webviews;     // label patterns
  bool local = true;                     // admits the application's own pages
  std::vector<std::string> remote_urls;  // URL patterns of admitted remote pages
  // Full names "key:identifier" of permissions or sets, in order.
  std::vector<std::string> permissions;
};

// The main window's capability: local pages only.
Capability main_capability();

}  // namespace nalvio::context
