#include "umbra/backends/gtk/ipc_relay.h"

#include <jsc/jsc.h>

#include <string>

#include "umbra/app/page_transport.h"
#include "umbra/backends/gtk/main_thread.h"
#include "umbra/backends/gtk/relay_message.h"
#include "umbra/core/app_origin.h"
#include "umbra/core/json.h"

namespace umbra {
namespace {

void replace_first(std::string& text, std::string_view what, const std::string& with) {
  if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
}

// Runs in the relay's own world, in frames of the application's own origin
// only (the allow-list below; the origin check here is a second guard). Its
// `location` is the frame's real one whatever the page does, and its globals
// (JSON, the handler) are its own, so the page can neither forge the frame
// URL nor intercept the channel. The page and this world share only the DOM
// events.
//
// Every message from which a call id can be read gets exactly one answer.
// The relay refuses at once what the native side would refuse anyway and
// could not even take without cost: a text beyond the size limit, a
// lone surrogate (which does not convert to UTF-8 whole), a message that is
// not text. It marks each message it takes (preventDefault), so a sender can
// tell that a relay is there.
constexpr const char* kRelayScript = R"JS((() => {
  'use strict';
  if (location.origin !== @ORIGIN@) return;
  const LIMIT = @BODY_LIMIT@;
  const URL_LIMIT = @URL_LIMIT@;
  const handler = window.webkit.messageHandlers.umbraIpc;
  const reply = (id, ok, payload) => document.dispatchEvent(
      new CustomEvent(@REPLY_EVENT@, { detail: JSON.stringify({ id, ok, payload }) }));
  const refuse = (id, why) => reply(id, false, 'invalid command call: ' + why);
  const callId = (v) => (Number.isSafeInteger(v) && v >= 0 ? v : undefined);
  // The id as the page library writes it, first; otherwise from the parsed text.
  const idOf = (text) => {
    const lead = /^\s*\{\s*"id"\s*:\s*(\d{1,16})\s*[,}]/.exec(text.slice(0, 64));
    if (lead) return callId(Number(lead[1]));
    if (text.length > LIMIT) return undefined;
    try {
      const v = JSON.parse(text);
      return v && typeof v === 'object' ? callId(v.id) : undefined;
    } catch (_) {
      return undefined;
    }
  };
  // UTF-8 size above LIMIT, counted without encoding, when the length alone cannot tell.
  const tooLarge = (text) => {
    if (text.length > LIMIT) return true;
    if (text.length * 3 <= LIMIT) return false;
    let bytes = 0;
    for (let i = 0; i < text.length && bytes <= LIMIT; i++) {
      const c = text.charCodeAt(i);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (c >= 0xd800 && c <= 0xdbff) { bytes += 4; i++; }
      else bytes += 3;
    }
    return bytes > LIMIT;
  };
  document.addEventListener(@CALL_EVENT@, (event) => {
    event.preventDefault();
    const body = event.detail;
    if (typeof body !== 'string') {
      let id;
      try { id = callId(body && body.id); } catch (_) {}
      if (id !== undefined) refuse(id, 'the message is not text');
      return;
    }
    const id = idOf(body);
    if (id === undefined) return;  // no call to answer
    if (body.length > LIMIT) return refuse(id, 'message too large');
    if (!body.isWellFormed()) return refuse(id, 'a text holds a lone surrogate');
    if (tooLarge(body)) return refuse(id, 'message too large');
    const frameUrl = location.href;
    if (frameUrl.length > URL_LIMIT) return refuse(id, "the page's address is too long");
    handler.postMessage(frameUrl + @SEPARATOR@ + body).then((answer) => {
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
  const std::string text = relay_answer(ok, payload);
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
  Result<IpcMessage> message = read_relay_message(value);
  if (!message) {
    respond(false, message.error().message);
    return TRUE;
  }
  WindowId window = 0;
  for (auto& [id, w] : state.windows)
    if (webkit_web_view_get_user_content_manager(w->view) == manager) window = id;
  if (!state.sink || window == 0) {
    respond(false, "the window is not ready");
    return TRUE;
  }
  notify_sink(state, [&](BackendSink& sink) {
    sink.on_ipc_message(window, std::move(message.value()), respond);
  });
  return TRUE;  // answered now or later through the responder
}

std::string relay_script(const AppOrigin& origin) {
  std::string script = kRelayScript;
  replace_first(script, "@ORIGIN@", Json(origin.serialized()).dump());
  replace_first(script, "@BODY_LIMIT@", std::to_string(kMaxIpcBodyBytes));
  replace_first(script, "@URL_LIMIT@", std::to_string(kMaxFrameUrlLength));
  replace_first(script, "@REPLY_EVENT@", Json(std::string(kIpcReplyEvent)).dump());
  replace_first(script, "@CALL_EVENT@", Json(std::string(kIpcEvent)).dump());
  replace_first(script, "@SEPARATOR@", Json(std::string(1, kRelaySeparator)).dump());
  return script;
}

}  // namespace

void install_page_scripts(GtkState& state, WebKitUserContentManager* manager,
                          const AppOrigin& origin, const std::string& init_script) {
  g_signal_connect(manager,
                   (std::string("script-message-with-reply-received::") + kRelayHandler).c_str(),
                   G_CALLBACK(on_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kRelayHandler,
                                                                         kRelayWorld);
  // Only frames whose address is of our own origin get either script: not
  // other origins, and not about:srcdoc, about:blank, blob: or data: frames,
  // whatever origin they inherit.
  const std::string own = origin.serialized() + "/*";
  const char* const allow[] = {own.c_str(), nullptr};
  const std::string relay_text = relay_script(origin);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      relay_text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, allow, nullptr);
  webkit_user_content_manager_add_script(manager, relay);
  webkit_user_script_unref(relay);
  if (!init_script.empty()) {
    WebKitUserScript* init =
        webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, init);
    webkit_user_script_unref(init);
  }
}

}  // namespace umbra
