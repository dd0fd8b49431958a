// Runs the bridge's start script in a minimal page (node: EventTarget,
// CustomEvent, crypto) and checks the page side of the transport:
//   node init_script_harness.js SCRIPT_FILE KEY CALL_EVENT REPLY_EVENT
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

globalThis.window = globalThis;
globalThis.Element = class Element {};
globalThis.document = new EventTarget();
const script = fs.readFileSync(process.argv[2], 'utf8');
const KEY = process.argv[3];
const CALL_EVENT = process.argv[4];
const REPLY_EVENT = process.argv[5];
vm.runInThisContext(script);

const sent = [];
document.addEventListener(CALL_EVENT, (e) => sent.push(JSON.parse(e.detail)));
const replyRaw = (detail) => document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail }));
const reply = (id, ok, payload) => replyRaw(JSON.stringify({ id, ok, payload }));
const tick = () => new Promise((r) => setTimeout(r, 0));

async function main() {
  const U = window.__UMBRA_INTERNALS__;
  assert(Object.isFrozen(U));
  window.__UMBRA_INTERNALS__ = null;
  assert.strictEqual(window.__UMBRA_INTERNALS__, U, 'the bridge can be replaced');
  assert(!JSON.stringify(Object.keys(U)).includes(KEY));
  vm.runInThisContext(script);  // a second injection keeps the first bridge
  assert.strictEqual(window.__UMBRA_INTERNALS__, U);

  // A call carries id, name, arguments and the key; its answer settles it.
  const version = U.invoke('plugin:app|version', { a: 1 });
  const call = sent.pop();
  assert.deepStrictEqual(call, { id: call.id, cmd: 'plugin:app|version', args: { a: 1 }, key: KEY });
  reply(call.id + 1000, true, '"wrong"');   // unknown id: dropped
  replyRaw('not json');                     // dropped
  replyRaw(JSON.stringify(null));           // dropped
  document.dispatchEvent(new CustomEvent(REPLY_EVENT, { detail: { id: call.id, ok: true } }));  // not text
  reply(call.id, true, '"1.153.0"');
  reply(call.id, true, '"again"');          // a second answer is ignored
  assert.strictEqual(await version, '1.153.0');

  const refused = U.invoke('plugin:window|set_title');
  reply(sent.pop().id, false, 'Command plugin:window|set_title not allowed by ACL');
  await assert.rejects(refused, (e) => e === 'Command plugin:window|set_title not allowed by ACL');

  const broken = U.invoke('x');
  reply(sent.pop().id, true, '{broken');
  await assert.rejects(broken, (e) => String(e).startsWith('invalid answer'));

  const empty = U.invoke('x');
  reply(sent.pop().id, true, '');
  assert.strictEqual(await empty, null);

  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(U.invoke('x', cyclic));
  assert.strictEqual(sent.length, 0, 'an unserialisable call was sent');

  // Callbacks by id.
  const seen = [];
  const cb = U.transformCallback((d) => seen.push(d));
  const once = U.transformCallback((d) => seen.push('once:' + d), true);
  U.runCallback(cb, 1);
  U.runCallback(once, 2);
  U.runCallback(once, 3);
  U.runCallback(424242, 4);
  U.unregisterCallback(cb);
  U.runCallback(cb, 5);
  assert.deepStrictEqual(seen, [1, 'once:2']);

  // Channels: one fetch at a time, delivery in sequence order.
  const got = [];
  const id = U.newChannel((m) => got.push(m));
  assert(Number.isInteger(id) && id > 0);
  U.channelReady(id);
  const first = sent.pop();
  assert.deepStrictEqual([first.cmd, first.args], ['plugin:__umbra|fetch_channel_data', { id }]);
  U.channelReady(id);  // while the fetch is out: no second fetch yet
  assert.strictEqual(sent.length, 0);
  reply(first.id, true, JSON.stringify({ start: 0, messages: ['a', 'b'] }));
  await tick();
  await tick();
  assert.deepStrictEqual(got, ['a', 'b']);
  const second = sent.pop();
  assert(second, 'the channel was not fetched again');
  reply(second.id, true, JSON.stringify({ start: 3, messages: ['d'] }));  // 'c' missing: held back
  await tick();
  await tick();
  assert.deepStrictEqual(got, ['a', 'b']);
  U.channelReady(id);
  reply(sent.pop().id, true, JSON.stringify({ start: 2, messages: ['c'] }));
  await tick();
  await tick();
  assert.deepStrictEqual(got, ['a', 'b', 'c', 'd']);
  U.channelReady(9999);  // unknown channel: nothing sent
  U.closeChannel(id);
  U.channelReady(id);
  assert.strictEqual(sent.length, 0);
  console.log('ok');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
