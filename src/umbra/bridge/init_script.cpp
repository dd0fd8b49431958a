/*
 * Holds the start script that the page runs before its own scripts, and fills its placeholders
 * with the global name, the event names, the channel-data command and the command key. The script
 * sends each call as JSON in a custom event and matches each reply to its waiting promise by id. A
 * reply with ok false rejects with its payload. An empty payload resolves to null, and any other
 * payload is parsed as JSON. Channels fetch queued messages when told they are ready, and hand
 * them to the page in sequence order. Pressing in a drag region starts a window drag or toggles
 * maximize.
 */
#include <string>

#include "umbra/acl/command_name.h"
#include "umbra/app/page_transport.h"
#include "umbra/bridge/bridge.h"
#include "umbra/bridge/json_text.h"
#include "umbra/bridge/page_calls.h"

namespace umbra {
namespace {

// Runs at document start in the page's main world, before any page script.
// The key is held in this closure, not in a global, and the page reaches the
// bridge only through the frozen object installed here. The key does travel in
// each call's event text, which scripts of the same frame could read: it marks
// frames the framework initialised, and the grant check does the rest.
// Transport: the backend contract of page_transport.h.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@INTERNALS@')) return;
  const KEY = @KEY@;
  const CHANNEL_DATA = @CHANNEL_DATA@;
  const CALL_EVENT = @CALL_EVENT@;
  const REPLY_EVENT = @REPLY_EVENT@;
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Event_ = CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const pending = new Map();
  const callbacks = new Map();
  const channels = new Map();
  let nextCall = 1;

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextCall++;
      let body;
      try {
        body = stringify({ id: id, cmd: String(cmd), args: args === undefined ? {} : args, key: KEY });
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(doc, new Event_(CALL_EVENT, { detail: body }));
    });
  }

  listen.call(doc, REPLY_EVENT, function (event) {
    if (typeof event.detail !== 'string') return;
    let reply;
    try { reply = parse(event.detail); } catch (e) { return; }
    if (!reply || typeof reply !== 'object') return;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (!reply.ok) { call.reject(reply.payload); return; }
    let value = null;
    try {
      if (typeof reply.payload === 'string' && reply.payload !== '') value = parse(reply.payload);
    } catch (e) {
      call.reject('invalid answer: ' + e.message);
      return;
    }
    call.resolve(value);
  });

  // Random ids, so that a listener that an earlier load of the page left on
  // the native side never reaches a callback of this load.
  function freshId(taken) {
    const words = new Uint32Array(1);
    let id;
    do { crypto.getRandomValues(words); id = words[0]; } while (id === 0 || taken.has(id));
    return id;
  }

  // Page callbacks that native code calls by id (event listeners).
  function transformCallback(fn, once) {
    const id = freshId(callbacks);
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, data) {
    const cb = callbacks.get(id);
    if (!cb) return;
    if (cb.once) callbacks.delete(id);
    try { cb.fn(data); } catch (e) { console.error(e); }
  }

  // Channels: native code queues messages and says channelReady(id); the
  // page fetches them and delivers them in sequence order.
  function newChannel(onMessage) {
    const id = freshId(channels);
    channels.set(id, { onMessage: onMessage, next: 0, held: new Map(), fetching: false, again: false });
    return id;
  }
  function closeChannel(id) { channels.delete(id); }
  function pull(id, ch) {
    ch.fetching = true;
    invoke(CHANNEL_DATA, { id: id }).then(function (answer) {
      if (!answer || !Array.isArray(answer.messages)) return;
      answer.messages.forEach(function (m, i) { ch.held.set(answer.start + i, m); });
      while (ch.held.has(ch.next)) {
        const m = ch.held.get(ch.next);
        ch.held.delete(ch.next);
        ch.next++;
        try { ch.onMessage(m); } catch (e) { console.error(e); }
      }
    }, function () {}).then(function () {
      ch.fetching = false;
      if (ch.again && channels.get(id) === ch) { ch.again = false; pull(id, ch); }
    });
  }
  function channelReady(id) {
    const ch = channels.get(id);
    if (!ch) return;
    if (ch.fetching) { ch.again = true; return; }
    pull(id, ch);
  }

  // Drag regions: a press on an element marked data-umbra-drag-region (and
  // not on a control inside it) moves the window once the pressed pointer
  // moves; a double press toggles maximize. The move starts on the first
  // motion, not on the press itself: the window manager's move grab takes the
  // pointer, and a press that started it would hide the second click.
  let pressed = false;
  listen.call(doc, 'mousedown', function (event) {
    pressed = false;
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-umbra-drag-region]');
    if (!region) return;
    const control = event.target.closest('button, a, input, select, textarea, [role="button"], [data-umbra-no-drag]');
    if (control && region.contains(control)) return;
    event.preventDefault();
    if (event.detail === 2) {
      invoke('plugin:window|internal_toggle_maximize', {}).catch(function (e) { console.error(e); });
    } else {
      pressed = true;
    }
  }, true);
  listen.call(doc, 'mousemove', function (event) {
    if (!pressed) return;
    pressed = false;
    if ((event.buttons & 1) === 0) return;
    invoke('plugin:window|start_dragging', {}).catch(function (e) { console.error(e); });
  }, true);
  listen.call(doc, 'mouseup', function () { pressed = false; }, true);

  Object.defineProperty(window, '@INTERNALS@', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      newChannel: newChannel,
      closeChannel: closeChannel,
      channelReady: channelReady,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// Replaces every occurrence of what in text.
void replace_all(std::string& text, std::string_view what, const std::string& with) {
  // The search goes on after the inserted text, so a replacement that itself holds what is not
  // scanned again. The test key ends in "@KEY@", and without this the loop would not end.
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// The result differs only in the key, so each command key yields its own script.
std::string bridge_init_script(const std::string& command_key) {
  std::string script = kScript;
  // The global name is a plain identifier, so it is inserted as it is. The other values are
  // inserted as JSON string literals.
  replace_all(script, "@INTERNALS@", kPageInternals);
  // json_text adds the quotes and escapes, and a JSON string is also a valid script string
  // literal.
  replace_all(script, "@CHANNEL_DATA@", json_text(Json(std::string(kChannelDataCommand))));
  replace_all(script, "@CALL_EVENT@", json_text(Json(std::string(kIpcEvent))));
  replace_all(script, "@REPLY_EVENT@", json_text(Json(std::string(kIpcReplyEvent))));
  // Replaced last, so that nothing in the key is taken for a placeholder.
  replace_all(script, "@KEY@", json_text(Json(command_key)));
  // The script is built each time from the constant template, which is never changed.
  return script;
}

}  // namespace umbra
