// The floor for the page-to-native round trip: WebKit's own message with a
// reply, answered at once by the handler, called in sequence from the page
// with the same text in and out as a bridge call of "plugin:app|version".
//
//   webkit_roundtrip_baseline CALLS
// Prints "ROUNDTRIP <json>" with the calls' count and mean time, then ends.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPage = R"HTML(<!DOCTYPE html><html><body><script>
(async () => {
  const calls = @CALLS@;
  const send = (i) => window.webkit.messageHandlers.bench.postMessage(
      JSON.stringify({ id: i, cmd: 'plugin:app|version', args: {}, key: 'x'.repeat(20) }))
      .then((answer) => JSON.parse(JSON.parse(answer).payload));
  for (let i = 0; i < 200; i++) await send(i);  // warm up, as the bridge's page has
  const start = performance.now();
  for (let i = 0; i < calls; i++) await send(i);
  const total = performance.now() - start;
  window.webkit.messageHandlers.bench.postMessage('done ' + JSON.stringify({ calls, mean_ms: total / calls }));
})();
</script></body></html>)HTML";

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  char* text = jsc_value_to_string(value);
  const std::string body = text ? text : "";
  g_free(text);
  if (body.rfind("done ", 0) == 0) {
    std::printf("ROUNDTRIP %s\n", body.c_str() + 5);
    std::fflush(stdout);
    std::exit(0);
  }
  JSCValue* answer =
      jsc_value_new_string(jsc_value_get_context(value), R"({"ok":true,"payload":"\"1.153.0\""})");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string page = kPage;
  page.replace(page.find("@CALLS@"), 7, std::to_string(std::atoi(argv[1])));
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 1;
}
