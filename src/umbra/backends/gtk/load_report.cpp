/*
 * Prints "load-finished" and the view's URI to standard error each time a load finishes, flushing
 * so each line appears at once.
 */
#include "umbra/backends/gtk/load_report.h"

#include <cstdio>
#include <cstdlib>

namespace umbra {
namespace {

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  std::fprintf(stderr, "load-finished %s\n", uri ? uri : "");
  std::fflush(stderr);
}

}  // namespace

void report_load_finished_if_asked(WebKitWebView* view) {
  // Any value, even an empty one, switches it on.
  if (!std::getenv("UMBRA_REPORT_LOAD_FINISHED")) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace umbra
