import { runUpdateRoad } from '/_app/immutable/chunks/update-road.js';

// The root layout: the build's version under the brand, then the update road.
export async function mount(target, env) {
	const overlay = document.getElementById('update-overlay');
	if (overlay) runUpdateRoad(overlay);
	const line = target.querySelector('#app-version');
	if (!line) return;
	try {
		const response = await fetch('/_app/version.json');
		const { version } = await response.json();
		line.textContent = 'Versión ' + version;
	} catch (e) {
		console.warn('version not read:', e && e.message);
	}
}
