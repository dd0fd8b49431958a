// The page's update road, run under node against a stand-in for the shell's
// script interface and a minimal DOM. usage: node update_road_test.mjs WEB_BUILD_DIR
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const webBuild = process.argv[2];
const source = readFileSync(join(webBuild, '_app/immutable/chunks/update-road.js'), 'utf8');

// The road imports the shell interface by its origin path; point it at the stand-in.
const dir = mkdtempSync(join(tmpdir(), 'update-road-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
writeFileSync(join(dir, 'fake-api.js'), `
export const calls = [];
export const state = { desktop: true, check: null, download: null };
export const isDesktop = () => state.desktop;
export const check = (...a) => { calls.push(['check', ...a]); return state.check(); };
export const downloadAndInstall = (rid, onEvent) => { calls.push(['downloadAndInstall', rid]); return state.download(onEvent); };
export const restart = () => { calls.push(['restart']); return Promise.resolve(null); };
`);
const rewritten = source.replace("'/_app/immutable/chunks/umbra-api.js'", "'./fake-api.js'");
assert.notEqual(rewritten, source, 'the road no longer imports the shell interface');
writeFileSync(join(dir, 'update-road.js'), rewritten);

const api = await import(pathToFileURL(join(dir, 'fake-api.js')));
const { runUpdateRoad } = await import(pathToFileURL(join(dir, 'update-road.js')));

function element(tag) {
  return {
    tag, children: [], listeners: {}, hidden: false, disabled: false, textContent: '', innerHTML: '',
    append(...kids) { this.children.push(...kids); },
    addEventListener(name, fn) { this.listeners[name] = fn; },
    find(t) { return this.children.flatMap((c) => [c, ...(c.children || [])]).find((c) => c.tag === t); }
  };
}
globalThis.document = { createElement: element };
const timers = [];
globalThis.setTimeout = (fn, ms) => timers.push({ fn, ms });
const errors = [];
console.error = (...args) => errors.push(args);

function reset(state) {
  api.calls.length = 0;
  timers.length = 0;
  errors.length = 0;
  Object.assign(api.state, { desktop: true, check: null, download: null }, state);
  const overlay = element('div');
  overlay.hidden = true;
  return overlay;
}

const cases = {
  async 'no update ends the road'() {
    const overlay = reset({ check: async () => null });
    await runUpdateRoad(overlay);
    assert.deepEqual(api.calls, [['check']]);
    assert.equal(overlay.hidden, true);
    assert.equal(errors.length, 0);
  },
  async 'an update is downloaded with a channel, then the restart is offered 350 ms after the choice'() {
    const overlay = reset({
      check: async () => ({ rid: 7, version: '1.154.0' }),
      download: async (onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: 10 } });
        onEvent({ event: 'Progress', data: { chunkLength: 4 } });
        onEvent({ event: 'Progress', data: { chunkLength: 6 } });
        onEvent({ event: 'Finished' });
        return null;
      }
    });
    await runUpdateRoad(overlay);
    assert.deepEqual(api.calls, [['check'], ['downloadAndInstall', 7]]);
    assert.equal(overlay.hidden, false);
    const button = overlay.find('button');
    button.listeners.click();
    assert.deepEqual(api.calls.at(-1), ['downloadAndInstall', 7], 'restarted before the delay');
    assert.equal(timers.length, 1);
    assert.equal(timers[0].ms, 350);
    timers[0].fn();
    assert.deepEqual(api.calls.at(-1), ['restart']);
  },
  async 'a failing check is written to the console and not retried'() {
    const overlay = reset({ check: async () => { throw 'Could not fetch a valid release JSON from the remote'; } });
    await runUpdateRoad(overlay);
    assert.deepEqual(errors, [['[updater] Error checking for update:', 'Could not fetch a valid release JSON from the remote']]);
    assert.deepEqual(api.calls, [['check']]);
    assert.equal(overlay.hidden, true);
  },
  async 'a failing download is written to the console and offers nothing'() {
    const overlay = reset({
      check: async () => ({ rid: 1, version: '1.154.0' }),
      download: async () => { throw 'The signature verification failed'; }
    });
    await runUpdateRoad(overlay);
    assert.equal(errors.length, 1);
    assert.equal(errors[0][0], '[updater] Error checking for update:');
    assert.equal(overlay.hidden, true);
  },
  async 'outside the desktop shell nothing is asked'() {
    const overlay = reset({ desktop: false });
    await runUpdateRoad(overlay);
    assert.deepEqual(api.calls, []);
  }
};

let passed = 0;
let failed = 0;
for (const [name, fn] of Object.entries(cases)) {
  try {
    await fn();
    passed++;
  } catch (e) {
    failed++;
    process.stderr.write(`FAILED: ${name}\n${e.stack}\n`);
  }
}
process.stdout.write(`update road: ${passed} passed, ${failed} failed\n`);
process.exit(failed ? 1 : 0);
