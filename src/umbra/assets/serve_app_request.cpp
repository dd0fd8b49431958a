#include "umbra/assets/serve_app_request.h"

#include <optional>
#include <string>
#include <string_view>

#include "umbra/assets/utf8_text.h"

namespace umbra {
namespace {

// The path part of `url` as sent, or empty for a URL outside origin.
std::string_view raw_path(std::string_view url, std::string_view origin) {
  url = url.substr(0, url.find_first_of("?#"));
  if (!url.starts_with(origin)) return {};
  const std::string_view rest = url.substr(origin.size());
  // "nalvio://localhost.example/..." or a port is a different origin.
  if (!rest.empty() && rest.front() != '/') return {};
  return rest;
}

// The requested path P: decoded, without one trailing and one leading "/".
std::string requested_path(std::string_view url, std::string_view origin) {
  std::string_view path = raw_path(url, origin);
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_utf8(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

struct Resolved {
  std::string key;
  std::vector<std::uint8_t> body;
};

// The keys tried for path, in order; each is made only when those before it missed.
std::string candidate_key(const std::string& path, int which) {
  switch (which) {
    case 0:
      return make_file_key(path);
    case 1:
      return make_file_key(path + ".html");
    case 2:
      return make_file_key(path + "/index.html");
    default:
      return make_file_key("index.html");
  }
}

std::optional<Resolved> resolve(const AppFileSource& files, const std::string& path) {
  for (int which = 0; which < 4; ++which) {
    std::string key = candidate_key(path, which);
    if (key.empty()) continue;  // a drive or share prefix: no key at all
    if (auto body = files.open_file(key)) return Resolved{std::move(key), std::move(*body)};
  }
  return std::nullopt;
}

}  // namespace

AppResponse serve_app_request(const AppFileSource& files, std::string_view url,
                              std::string_view origin, const SecurityConfig& security) {
  const std::string path = requested_path(url, origin);
  std::optional<Resolved> resolved = resolve(files, path);

  AppResponse response;
  if (!resolved) {
    const std::string message = "asset not found: " + path;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", std::string(origin)}};
    response.body.assign(message.begin(), message.end());
    return response;
  }

  const bool page = resolved->key.ends_with(".html");
  std::string_view text(reinterpret_cast<const char*>(resolved->body.data()),
                        resolved->body.size());
  if (page && !is_valid_utf8(text)) {
    const std::string valid = to_valid_utf8(text);
    resolved->body.assign(valid.begin(), valid.end());
  }
  response.status = 200;
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                      {"Content-Type", choose_content_type(resolved->body, path)}};
  if (page && security.csp) response.headers.emplace_back("Content-Security-Policy", *security.csp);
  for (const auto& header : security.headers) response.headers.push_back(header);
  response.body = std::move(resolved->body);
  return response;
}

}  // namespace umbra
