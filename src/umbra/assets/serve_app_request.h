#pragma once
// Answers a request of the web view to the application's own origin from the
// embedded files. Stateless: every call decompresses its file anew.
#include <string_view>

#include "umbra/assets/app_file_source.h"
#include "umbra/assets/app_response.h"
#include "umbra/assets/content_type.h"
#include "umbra/assets/file_key.h"
#include "umbra/core/app_config.h"

namespace umbra {

// `url` is the request's full URL; `origin` is the application's own
// serialised origin (AppOrigin::serialized): only URLs under it name a file,
// and it goes into "Access-Control-Allow-Origin". A path that matches no file is answered with
// "index.html"; only a source without "/index.html" gives status 500.
// `security`: the application's policy goes on its HTML pages and its extra
// headers on every file served; by default there are neither.
AppResponse serve_app_request(const AppFileSource& files, std::string_view url,
                              std::string_view origin,
                              const SecurityConfig& security = SecurityConfig{});

}  // namespace umbra
