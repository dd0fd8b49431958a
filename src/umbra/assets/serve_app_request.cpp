#include "umbra/assets/serve_app_request.h"

#include <array>
#include <optional>
#include <string>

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

std::optional<Resolved> resolve(const AppFileSource& files, const std::string& path) {
  const std::array<std::string, 4> candidates{make_file_key(path), make_file_key(path + ".html"),
                                              make_file_key(path + "/index.html"),
                                              make_file_key("index.html")};
  for (const std::string& key : candidates) {
    if (key.empty()) continue;  // a drive or share prefix: no key at all
    if (auto body = files.open_file(key)) return Resolved{key, std::move(*body)};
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
  if (page) {
    const std::string text = to_valid_utf8(resolved->body);
    resolved->body.assign(text.begin(), text.end());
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
