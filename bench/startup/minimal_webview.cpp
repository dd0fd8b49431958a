// The yardstick for start-up: the least GTK + WebKitGTK program that opens a
// window and loads the same page through a custom scheme, reading the files
// from the web build folder. Prints "load-finished" when the first load ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Folder the scheme handler reads from, set once from the first argument before the main loop
// starts; each request path is appended to it as it stands.
static std::string g_root;

static void on_request(WebKitURISchemeRequest* req, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(req);
  // The URL loaded in main has the path "/", so this maps it to the page's entry file.
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream in(g_root + path, std::ios::binary);
  // Any path that cannot be opened falls back to index.html, so a client-side route such as
  // /ventas/nueva gets the page; if index.html cannot be opened either, the body is empty.
  if (!in) in.open(g_root + "/index.html", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string body = ss.str();
  // The type comes from the extension alone: "/x.json" gives application/json, and anything
  // unmatched, including a path with no extension, is sent as text/html.
  const char* type = path.ends_with(".js")     ? "text/javascript"
                     : path.ends_with(".css")  ? "text/css"
                     : path.ends_with(".png")  ? "image/png"
                     : path.ends_with(".svg")  ? "image/svg+xml"
                     : path.ends_with(".json") ? "application/json"
                                               : "text/html";
  // The body is copied with g_memdup2 because the local string is gone once this returns; the
  // stream releases the copy with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      g_memdup2(body.data(), body.size()), static_cast<gssize>(body.size()), g_free);
  WebKitURISchemeResponse* resp =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Matches the origin of the page loaded in main.
  soup_message_headers_append(h, "Access-Control-Allow-Origin", "nalvio://localhost");
  soup_message_headers_append(h, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_response_set_content_type(resp, type);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
}

static void on_load(WebKitWebView*, WebKitLoadEvent ev, gpointer) {
  // load-changed also fires when a load starts, redirects and commits; only the finish is
  // reported, on stderr, once per load.
  if (ev != WEBKIT_LOAD_FINISHED) return;
  std::fprintf(stderr, "load-finished\n");
  std::fflush(stderr);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_root = argv[1];
  gtk_init(nullptr, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, "nalvio", on_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  // The scheme is registered as secure and CORS-enabled before any view is created on this
  // context, so the page's own requests to it get those rules from the first load.
  webkit_security_manager_register_uri_scheme_as_secure(sm, "nalvio");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "nalvio");
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1280, 800);
  GtkWidget* view = webkit_web_view_new_with_context(ctx);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  gtk_container_add(GTK_CONTAINER(win), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "nalvio://localhost/");
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
