#pragma once
// The application's own origin: a scheme of the application's own and a host
// name. The application configures it (AppConfig::origin); the serving, the
// response headers, the grant check and the backend all read it from there.
#include <string>

namespace umbra {

struct AppOrigin {
  std::string scheme;
  std::string host;

  // Serialised origin: scheme, "://", host, no trailing "/".
  std::string serialized() const { return scheme + "://" + host; }
};

}  // namespace umbra
