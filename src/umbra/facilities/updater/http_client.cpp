#include "umbra/facilities/updater/http_client.h"

#include <curl/curl.h>

#include <exception>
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
  std::optional<std::string> failure;  // a callback threw: no exception may cross libcurl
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

// Runs f for a callback; an exception becomes the transfer's failure.
template <class F>
size_t guarded(Transfer* t, size_t failed, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    t->failure = "out of memory";
  } catch (const std::exception& e) {
    t->failure = e.what();
  } catch (...) {
    t->failure = "the transfer's receiver failed";
  }
  return failed;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  return guarded(t, 0, [&]() -> size_t {
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      t->pending.headers.clear();  // a new head: a redirect or an interim answer came before
      t->pending_complete = false;
    } else if (line == "\r\n" || line == "\n") {
      t->pending_complete = true;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->pending.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                      std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
  });
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  return guarded(t, CURL_WRITEFUNC_ERROR, [&]() -> size_t {
    if (!t->deliver_head()) return CURL_WRITEFUNC_ERROR;
    std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(data), size * count);
    if (*t->on_body && !(*t->on_body)(piece)) {
      t->stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
  });
}

struct Performed {
  CURLcode code = CURLE_OK;
  std::optional<std::string> multi_error;
  bool cancelled = false;
};

// Runs the transfer on a multi handle of its own, whose wait a stop request
// wakes at once, wherever the transfer is (resolving, connecting, waiting
// for the first byte).
Performed perform(CURL* c, const std::stop_token& stop) {
  Performed out;
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              curl_multi_cleanup);
  if (!multi) {
    out.multi_error = "failed to start the HTTP client";
    return out;
  }
  if (CURLMcode mc = curl_multi_add_handle(multi.get(), c); mc != CURLM_OK) {
    out.multi_error = curl_multi_strerror(mc);
    return out;
  }
  {
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    for (;;) {
      if (stop.stop_requested()) {
        out.cancelled = true;
        break;
      }
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi.get(), &running);
      if (mc == CURLM_OK && running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) out.code = msg->data.result;
        break;
      }
      // libcurl's own deadlines (time-out, stall limit) shorten this wait.
      if (mc == CURLM_OK) mc = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
      if (mc != CURLM_OK) {
        out.multi_error = curl_multi_strerror(mc);
        break;
      }
    }
  }
  curl_multi_remove_handle(multi.get(), c);
  return out;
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
  // A peer that accepts and then says nothing ends as a network error, not never.
  const long stall = static_cast<long>(policy.stall_limit.count());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stall);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
  // A cancelled transfer does not wait for a name lookup still under way.
  curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  Performed done = perform(c, request.stop);
  CURLcode rc = done.code;
  if (done.cancelled || done.multi_error) {
    outcome.head = t.final_head;
    outcome.cancelled = done.cancelled;
    outcome.error = done.cancelled ? std::string(kTransferCancelled) : *done.multi_error;
    return outcome;
  }
  if (rc == CURLE_OK) guarded(&t, 0, [&] { return size_t(t.deliver_head()); });  // no body
  outcome.head = t.final_head;
  outcome.stopped = t.stopped && !t.failure;
  if (t.failure)
    outcome.error = t.failure;
  else if (rc != CURLE_OK && !t.stopped)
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
