/*
 * Serves the application's URI scheme by passing each WebKit request to the sink, together with a
 * responder that may be called from any thread. The responder marks the request answered and posts
 * the reply to the main thread. There finish_with turns the SchemeResponse into a WebKit response
 * with status, headers and body. A shared PendingRequest joins the two: when the last copy of the
 * responder goes away, its deleter runs on the main thread, fails the request if no one answered
 * it, and drops the reference taken when the request arrived.
 */
#include "umbra/backends/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include <cstring>
#include <memory>

#include "umbra/backends/gtk/main_thread.h"

namespace umbra {
namespace {

// A request the sink may answer from any thread. WebKit promises thread
// safety only for ref and unref, so the answer, and the error answer for a
// request nobody answered, are finished on the main thread.
struct PendingRequest {
  WebKitURISchemeRequest* request = nullptr;
  // Set by the first responder call; any later call sees true and returns without posting
  // anything.
  std::atomic<bool> answered{false};
};

bool header_text_ok(const std::string& s) {
  // Rejects CR or LF, and any embedded NUL, which makes strlen stop short of size().
  return s.find_first_of("\r\n", 0) == std::string::npos && std::strlen(s.c_str()) == s.size();
}

void finish_with(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The body moves to the heap so the GBytes can use it without a copy; the free function deletes
  // the vector when the bytes are released.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* out =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // A status outside 100 to 999, such as 42 or 1000, is sent as 500.
  int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
  webkit_uri_scheme_response_set_status(out, static_cast<guint>(status),
                                        soup_status_get_phrase(static_cast<guint>(status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name.empty() || !header_text_ok(name) || !header_text_ok(value))
      continue;  // would split the header block
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // fetch() sees the type only when it is in the headers as well.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(out, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(out, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, out);
  g_object_unref(out);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  GtkState& state = *static_cast<GtkState*>(data);
  // Stays 0 when the request has no web view or the view belongs to no known window.
  WindowId window = 0;
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
    if (WindowEntry* w = state.window_of_view(view)) window = w->id;

  std::shared_ptr<PendingRequest> pending(
      new PendingRequest{static_cast<WebKitURISchemeRequest*>(g_object_ref(request))},
      [](PendingRequest* p) {
        post_to_main([p] {
          if (!p->answered) {
            GError* e =
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered");
            webkit_uri_scheme_request_finish_error(p->request, e);
            g_error_free(e);
          }
          g_object_unref(p->request);
          delete p;
        });
      });
  SchemeResponder respond = [pending](SchemeResponse response) {
    if (pending->answered.exchange(true)) return;
    post_to_main([pending, response = std::move(response)]() mutable {
      finish_with(pending->request, std::move(response));
    });
  };
  // Copied into a std::string because the sink takes it by value.
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // With no sink, which is the case outside run, every request gets an empty 503 answer through
  // the same responder.
  if (!state.sink) {
    SchemeResponse unavailable;
    unavailable.status = 503;
    respond(std::move(unavailable));
    return;
  }
  notify_sink(state,
              [&](BackendSink& sink) { sink.on_scheme_request(window, std::move(uri), respond); });
}

}  // namespace

void register_app_scheme(GtkState& state, WebKitWebContext* context, const std::string& scheme) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, &state,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace umbra
