#include "umbra/backends/gtk/ipc_relay.h"

#include <jsc/jsc.h>

#include "umbra/backends/gtk/main_thread.h"
#include "umbra/core/json.h"

namespace umbra {
namespace {

// Runs in every frame, in the relay's own world. Its `location` is the
// frame's real one whatever the page does, and its globals (JSON, the
// handler) are its own, so the page can neither forge the frame URL nor
// intercept the channel. The page and this world share only the DOM events.
constexpr const char* kRelayScript = R"JS((() => {
  const reply = (id, ok, payload) => document.dispatchEvent(
      new CustomEvent('umbra:ipc-reply', { detail: JSON.stringify({ id, ok, payload }) }));
  document.addEventListener('umbra:ipc', (event) => {
    const body = event.detail;
    if (typeof body !== 'string') return;
    let id;
    try { id = JSON.parse(body).id; } catch (_) { return; }
    window.webkit.messageHandlers.umbraIpc.postMessage(JSON.stringify({ body, frameUrl: location.href })).then((answer) => {
      let r;
      try { r = JSON.parse(answer); } catch (_) { r = { ok: false, payload: 'malformed answer' }; }
      reply(id, r.ok === true, String(r.payload));
    }, (error) => reply(id, false, String(error)));
  });
})();)JS";

// A page call the sink may settle from any thread. The reply object is not
// thread-safe, so it is used and released on the main thread only; a call
// that nobody settles is answered with an error there.
struct PendingCall {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::atomic<bool> answered{false};
};

void settle(PendingCall& call, bool ok, const std::string& payload) {
  Json answer = Json::object();
  answer["ok"] = ok;
  answer["payload"] = payload;
  const std::string text = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_string(call.context, text.c_str());
  webkit_script_message_reply_return_value(call.reply, value);
  g_object_unref(value);
}

IpcResponder make_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  std::shared_ptr<PendingCall> pending(
      new PendingCall{webkit_script_message_reply_ref(reply),
                      static_cast<JSCContext*>(g_object_ref(context))},
      [](PendingCall* p) {
        post_to_main([p] {
          if (!p->answered) settle(*p, false, "the call was not answered");
          webkit_script_message_reply_unref(p->reply);
          g_object_unref(p->context);
          delete p;
        });
      });
  return [pending](bool ok, std::string payload) {
    if (pending->answered.exchange(true)) return;
    post_to_main([pending, ok, payload = std::move(payload)] { settle(*pending, ok, payload); });
  };
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  GtkState& state = *static_cast<GtkState*>(data);
  IpcResponder respond = make_responder(reply, jsc_value_get_context(value));
  IpcMessage message;
  bool parsed = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    Json j = Json::parse(text, nullptr, false);
    g_free(text);
    if (j.is_object() && j.contains("body") && j["body"].is_string() && j.contains("frameUrl") &&
        j["frameUrl"].is_string()) {
      message.body = j["body"].get<std::string>();
      message.frame_url = j["frameUrl"].get<std::string>();
      parsed = true;
    }
  }
  if (!parsed) {
    respond(false, "malformed message");
    return TRUE;
  }
  WindowId window = 0;
  for (auto& [id, w] : state.windows)
    if (webkit_web_view_get_user_content_manager(w->view) == manager) window = id;
  if (!state.sink || window == 0) {
    respond(false, "the window is not ready");
    return TRUE;
  }
  notify_sink(state,
              [&](BackendSink& sink) { sink.on_ipc_message(window, std::move(message), respond); });
  return TRUE;  // answered now or later through the responder
}

}  // namespace

void install_page_scripts(GtkState& state, WebKitUserContentManager* manager,
                          const std::string& init_script) {
  g_signal_connect(manager,
                   (std::string("script-message-with-reply-received::") + kRelayHandler).c_str(),
                   G_CALLBACK(on_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kRelayHandler,
                                                                         kRelayWorld);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_script_unref(relay);
  if (!init_script.empty()) {
    WebKitUserScript* init =
        webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, init);
    webkit_user_script_unref(init);
  }
}

}  // namespace umbra
