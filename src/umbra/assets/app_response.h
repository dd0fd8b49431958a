#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace umbra {

// What the web view receives for one request to the application's own origin.
struct AppResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::vector<std::uint8_t> body;
};

}  // namespace umbra
