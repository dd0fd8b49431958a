import { env } from '/_app/env.js';

// Hands the page element to the application once its modules are loaded.
export function start(app, target) {
	app.mount(target, env);
	document.documentElement.dataset.started = 'true';
}
