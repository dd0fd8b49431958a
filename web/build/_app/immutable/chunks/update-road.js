// The update road of the desktop shell, run once per page load: check,
// download and install with progress, then offer the restart where
// installing has not already ended the program.
import { check, downloadAndInstall, isDesktop, restart } from '/_app/immutable/chunks/umbra-api.js';

const RESTART_DELAY_MS = 350;

function showOverlay(overlay, version) {
	overlay.innerHTML = '';
	const box = document.createElement('div');
	box.className = 'update-box';
	const title = document.createElement('p');
	title.className = 'update-title';
	title.textContent = 'Nalvio ' + version + ' está listo';
	const line = document.createElement('p');
	line.textContent = 'Reinicia para usar la nueva versión.';
	const button = document.createElement('button');
	button.type = 'button';
	button.textContent = 'Reiniciar ahora';
	button.addEventListener('click', () => {
		button.disabled = true;
		setTimeout(() => {
			restart().catch((e) => console.error('[updater] Error checking for update:', e));
		}, RESTART_DELAY_MS);
	});
	box.append(title, line, button);
	overlay.append(box);
	overlay.hidden = false;
}

export async function runUpdateRoad(overlay) {
	if (!isDesktop()) return;
	try {
		const update = await check();
		if (!update) return;
		let contentLength = null;
		let received = 0;
		await downloadAndInstall(update.rid, (event) => {
			if (event.event === 'Started') contentLength = event.data.contentLength;
			else if (event.event === 'Progress') received += event.data.chunkLength;
		});
		void contentLength;
		void received;
		showOverlay(overlay, update.version);
	} catch (e) {
		console.error('[updater] Error checking for update:', e);
	}
}
