// Shows the build's version under the brand.
export async function mount(target, env) {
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
