#include "umbra/facilities/updater/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace umbra::updater {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  const OnHead* on_head = nullptr;
  const OnBody* on_body = nullptr;
  HttpResponseHead pending;       // the head being received
  bool pending_complete = false;  // its blank line has arrived
  bool head_delivered = false;
  bool stopped = false;
  std::optional<HttpResponseHead> final_head;

  // Hands the completed head over once; false when the receiver wants to stop.
  bool deliver_head() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    pending.status = status;
    final_head = pending;
    if (*on_head && !(*on_head)(*final_head)) stopped = true;
    return !stopped;
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->pending.headers.clear();  // a new response head: a redirect or an interim answer came before
    t->pending_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    t->pending_complete = true;
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    t->pending.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                    std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->deliver_head()) return CURL_WRITEFUNC_ERROR;
  std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(data), size * count);
  if (*t->on_body && !(*t->on_body)(piece)) {
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// A head that libcurl answers by following its Location rather than handing it on.
bool followed_redirect(const HttpResponseHead& head) {
  const long s = head.status;
  bool follows = s == 300 || s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
  return follows && head.header("Location").has_value();
}

}  // namespace

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (iequals(it->first, name)) return it->second;
  return std::nullopt;
}

HttpOutcome http_get(const HttpRequest& request, const TransportPolicy& policy,
                     const OnHead& on_head, const OnBody& on_body) {
  global_init();
  HttpOutcome outcome;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    outcome.error = "failed to start the HTTP client";
    return outcome;
  }
  CURL* c = curl.get();

  struct curl_slist* list = nullptr;
  bool has_accept = false;
  for (const auto& [name, value] : request.headers)
    has_accept = has_accept || iequals(name, "Accept");
  if (!has_accept && !request.accept.empty())
    list = curl_slist_append(list, ("Accept: " + request.accept).c_str());
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);

  const char* protocols = policy.allow_plain_http ? "http,https" : "https";
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.curl = c;
  t.on_head = &on_head;
  t.on_body = &on_body;

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, policy.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, policy.accept_invalid_hostnames ? 0L : 2L);
  if (policy.ca_file) {
    curl_easy_setopt(c, CURLOPT_CAINFO, policy.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (request.timeout)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.proxy) curl_easy_setopt(c, CURLOPT_PROXY, request.proxy->c_str());
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) t.deliver_head();  // a response without a body
  outcome.head = t.final_head;
  outcome.stopped = t.stopped;
  if (rc != CURLE_OK && !t.stopped)
    outcome.error = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
  if (rc != CURLE_OK && !outcome.head && t.pending_complete) {
    // The head arrived but the body failed before its first piece. A redirect
    // whose next request failed is no answer: that failure is the outcome.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    t.pending.status = status;
    if (status != 0 && !followed_redirect(t.pending)) outcome.head = t.pending;
  }
  return outcome;
}

}  // namespace umbra::updater
