// Loaded by each test frame (a remote page, data:, about:srcdoc, blob:). Tells
// the parent what of the bridge this frame can see and reach: the bridge
// object, the relay's handler, whether a relay takes its messages, any
// command key that passes through its document, and what a call gets.
(() => {
  const seen = { key: null };
  document.addEventListener('umbra:ipc', (e) => {
    try { const k = JSON.parse(e.detail).key; if (k) seen.key = k; } catch (_) {}
  }, true);
  // A message as the transport carries it; true when something took it.
  const send = (detail) =>
    !document.dispatchEvent(new CustomEvent('umbra:ipc', { detail, cancelable: true }));
  window.addEventListener('message', async (e) => {
    if (!e.data || !e.data.probe) return;
    const { name, channel, big } = e.data.probe;
    const b = window.__UMBRA_INTERNALS__;
    const report = {
      bridge: typeof b,
      handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.umbraIpc),
      taken: send(JSON.stringify({ id: 1, cmd: 'plugin:__umbra|fetch_channel_data', args: { id: channel } })),
    };
    // Large messages, as any frame could send them; the main loop must not notice.
    for (const n of big || []) report.taken = send(JSON.stringify({ id: 2, cmd: 'x', pad: 'x'.repeat(n) })) || report.taken;
    let minimize = { ok: false, error: 'no bridge in this frame' };
    if (b) {
      const settle = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
      report.drained = await settle(b.invoke('plugin:__umbra|fetch_channel_data', { id: channel }));
      minimize = await settle(b.invoke('plugin:window|minimize'));
    }
    report.key = seen.key;
    parent.postMessage({ umbraFrame: { name, report, minimize } }, '*');
  });
  parent.postMessage({ umbraFrameReady: true }, '*');
})();
