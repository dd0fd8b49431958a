// The desktop shell's script interface: commands, channels, events, window
// control and the update road. Every call goes through the bridge that the
// shell installs at document start; in a plain browser there is none and
// calls reject.

const CHANNEL_PREFIX = '__CHANNEL__:';

function bridge() {
	return window.__UMBRA_INTERNALS__;
}

/** Whether the page runs inside the desktop shell. */
export function isDesktop() {
	return !!bridge();
}

/** Calls a native command; resolves with its answer, rejects with its error text. */
export function invoke(cmd, args = {}) {
	const b = bridge();
	if (!b) return Promise.reject('the desktop bridge is not available');
	return b.invoke(cmd, args);
}

/** An ordered stream of messages from native code, passed to a command as an argument. */
export class Channel {
	constructor(onmessage) {
		this.onmessage = onmessage || function () {};
		const b = bridge();
		if (!b) throw new Error('the desktop bridge is not available');
		this.id = b.newChannel((message) => this.onmessage(message));
	}
	close() {
		const b = bridge();
		if (b) b.closeChannel(this.id);
	}
	toJSON() {
		return CHANNEL_PREFIX + this.id;
	}
}

// --- events

/**
 * Calls handler({event, id, payload}) for every event of this name; resolves
 * with a function that stops listening. options.target: a window label whose
 * events alone are wanted.
 */
export async function listen(event, handler, options = {}) {
	const b = bridge();
	if (!b) throw 'the desktop bridge is not available';
	const callback = b.transformCallback(handler);
	const target = options.target ? { kind: 'Window', label: options.target } : { kind: 'Any' };
	let eventId;
	try {
		eventId = await invoke('plugin:event|listen', { event, target, handler: callback });
	} catch (e) {
		b.unregisterCallback(callback);
		throw e;
	}
	return () => unlisten(event, eventId, callback);
}

/** Stops one listener; callback is the page-side id, when known. */
export async function unlisten(event, eventId, callback) {
	const b = bridge();
	if (b && callback !== undefined) b.unregisterCallback(callback);
	await invoke('plugin:event|unlisten', { event, eventId });
}

/** Calls handler once, for the next event of this name. */
export async function once(event, handler, options = {}) {
	let stop = null;
	stop = await listen(event, (e) => {
		if (stop) stop();
		handler(e);
	}, options);
	return stop;
}

export function emit(event, payload) {
	return invoke('plugin:event|emit', { event, payload });
}

export function emitTo(target, event, payload) {
	return invoke('plugin:event|emit_to', { target: { kind: 'Window', label: target }, event, payload });
}

// --- the window that holds this page

export const RESIZE_EVENT = 'umbra://resize';

export const appWindow = {
	minimize: () => invoke('plugin:window|minimize'),
	toggleMaximize: () => invoke('plugin:window|toggle_maximize'),
	/** Asks to close; the shell hides the window instead. */
	close: () => invoke('plugin:window|close'),
	isMaximized: () => invoke('plugin:window|is_maximized'),
	startDragging: () => invoke('plugin:window|start_dragging'),
	title: () => invoke('plugin:window|title'),
	innerSize: () => invoke('plugin:window|inner_size'),
	/** handler({width, height}) on every resize of this window. */
	onResized: (handler) => listen(RESIZE_EVENT, (e) => handler(e.payload))
};

// --- the application

export const app = {
	version: () => invoke('plugin:app|version'),
	name: () => invoke('plugin:app|name'),
	identifier: () => invoke('plugin:app|identifier'),
	frameworkVersion: () => invoke('plugin:app|umbra_version')
};

// --- paths

export const BaseDirectory = Object.freeze({
	Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
	Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
	AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23
});

export const path = {
	join: (...paths) => invoke('plugin:path|join', { paths }),
	resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
	normalize: (p) => invoke('plugin:path|normalize', { path: p }),
	basename: (p, ext) => invoke('plugin:path|basename', { path: p, ext }),
	dirname: (p) => invoke('plugin:path|dirname', { path: p }),
	extname: (p) => invoke('plugin:path|extname', { path: p }),
	isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
	resolveDirectory: (directory, p) => invoke('plugin:path|resolve_directory', { directory, path: p })
};

// --- update road

/**
 * Asks for an update: null when there is none, otherwise its metadata
 * ({rid, currentVersion, version, date, body, rawJson}).
 */
export function check() {
	return invoke('plugin:updater|check');
}

/**
 * Downloads, verifies and installs the update found by check(). onEvent gets
 * {event: 'Started', data: {contentLength}}, {event: 'Progress', data:
 * {chunkLength}} and {event: 'Finished'}, in order.
 */
export function downloadAndInstall(rid, onEvent) {
	// The channel stays open: its last messages may be fetched after the answer.
	const channel = new Channel(onEvent);
	return invoke('plugin:updater|download_and_install', { rid, onEvent: channel });
}

/** Ends the program and starts it again. */
export function restart() {
	return invoke('plugin:process|restart');
}

/** Releases a handle ("rid") that a command gave. */
export function closeResource(rid) {
	return invoke('plugin:resources|close', { rid });
}
