// The desktop title bar (the window has no decorations of its own): drag
// region, minimize, maximize toggle and close. The markup lives in
// index.html inside #titlebar; outside the desktop shell the bar is hidden.
import { appWindow, isDesktop } from '/_app/immutable/chunks/umbra-api.js';

const STYLE = `
#titlebar .umbra-titlebar { display: flex; align-items: center; height: 32px; user-select: none;
  -webkit-user-select: none; background: #1f2933; color: #f5f7fa; font: 13px system-ui, sans-serif; }
#titlebar .umbra-titlebar-title { flex: 1; padding: 0 12px; }
#titlebar .umbra-titlebar button { width: 46px; height: 32px; border: 0; background: transparent; color: inherit;
  font-size: 14px; cursor: default; }
#titlebar .umbra-titlebar button:hover { background: rgba(255, 255, 255, 0.12); }
#titlebar .umbra-titlebar button.umbra-titlebar-close:hover { background: #c42b1c; }
`;

function addStyle() {
	try {
		const sheet = new CSSStyleSheet();
		sheet.replaceSync(STYLE);
		document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
	} catch (e) {
		console.warn('title bar style not applied:', e && e.message);
	}
}

function report(e) {
	console.error('[titlebar]', e);
}

export async function mountTitleBar(root = document.getElementById('titlebar')) {
	if (!root) return;
	const bar = root.querySelector('.umbra-titlebar');
	if (!bar) return;
	if (!isDesktop()) {
		root.hidden = true;
		return;
	}
	addStyle();
	const minimize = bar.querySelector('[data-titlebar="minimize"]');
	const maximize = bar.querySelector('[data-titlebar="maximize"]');
	const close = bar.querySelector('[data-titlebar="close"]');

	const showMaximized = (maximized) => {
		if (!maximize) return;
		maximize.dataset.maximized = String(maximized);
		maximize.setAttribute('aria-label', maximized ? 'Restaurar' : 'Maximizar');
		maximize.textContent = maximized ? '\u2750' : '\u25a1';
	};
	const refresh = () => appWindow.isMaximized().then(showMaximized, report);

	if (minimize) minimize.addEventListener('click', () => appWindow.minimize().catch(report));
	if (maximize) maximize.addEventListener('click', () => appWindow.toggleMaximize().then(refresh, report));
	if (close) close.addEventListener('click', () => appWindow.close().catch(report));

	// Maximizing by double click or by the window manager arrives as a resize.
	try {
		await appWindow.onResized(refresh);
	} catch (e) {
		report(e);
	}
	await refresh();
}

mountTitleBar();
