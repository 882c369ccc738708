// app.mjs - what makes the page behave like an installed player.
// Owns: the Media Session (title, artwork, the actions headsets, lock screens and media keys
// send, the position), the screen wake lock while the show plays, the position kept in the
// URL (start=, on pausing, seeking and leaving, so that a reload or Back resumes there), and
// the service worker that keeps the site for offline visits.
import { withStart } from './params.mjs';

const urlEveryMs = 1000; // while a drag seeks on, the URL follows this often at most

export class AppShell {
    // actions: { play(), pause(), seekBy(seconds), seekTo(seconds), seekToRun(direction) }
    constructor(actions) {
        this.actions = actions;
        this.wakeLock = null;
        this.wantWake = false;
        this.urlTick = undefined; // the tick for the URL, not written yet (null: none)
        this.urlTimer = 0;
        this.lastState = '';
        this.session = navigator.mediaSession ?? null;
        if (this.session) {
            this.session.metadata = new MediaMetadata({
                title: 'show', artist: 'a real-time audiovisual show',
                artwork: [192, 512].map((n) => ({ src: `icon-${n}.png`, sizes: `${n}x${n}`, type: 'image/png' })),
            });
            const handlers = {
                play: () => actions.play(),
                pause: () => actions.pause(),
                seekbackward: (d) => actions.seekBy(-(d.seekOffset || 5)),
                seekforward: (d) => actions.seekBy(d.seekOffset || 5),
                seekto: (d) => actions.seekTo(d.seekTime),
                previoustrack: () => actions.seekToRun(-1),
                nexttrack: () => actions.seekToRun(1),
            };
            for (const [action, handler] of Object.entries(handlers)) {
                try {
                    this.session.setActionHandler(action, handler);
                } catch { /* an action this browser does not know */ }
            }
        }
        document.addEventListener('visibilitychange', () => {
            if (!document.hidden && this.wantWake) this.lockScreen(true);
        });
        window.addEventListener('pagehide', () => this.writeUrl());
    }

    // The show's state: playing, paused or none (not running); seconds and length: where it
    // stands and how long it is.
    state(state, seconds, length) {
        if (this.session) {
            const playback = state === 'none' ? 'none' : state;
            if (playback !== this.lastState) {
                this.session.playbackState = playback;
                this.lastState = playback;
            }
            if (state !== 'none' && length > 0) {
                try {
                    this.session.setPositionState({ duration: length, playbackRate: 1,
                        position: Math.min(Math.max(seconds, 0), length) });
                } catch { /* a browser without positions */ }
            }
        }
        this.lockScreen(state === 'playing');
    }

    async lockScreen(on) {
        this.wantWake = on;
        if (!navigator.wakeLock) return;
        if (on && !this.wakeLock && !document.hidden) {
            this.wakeLock = 'asking';
            try {
                const lock = await navigator.wakeLock.request('screen');
                lock.addEventListener('release', () => {
                    if (this.wakeLock === lock) this.wakeLock = null;
                });
                this.wakeLock = lock;
                if (!this.wantWake) this.lockScreen(false);
            } catch {
                this.wakeLock = null; // refused (a hidden tab, a policy): the screen may sleep
            }
        } else if (!on && this.wakeLock && this.wakeLock !== 'asking') {
            const lock = this.wakeLock;
            this.wakeLock = null;
            lock.release().catch(() => {});
        }
    }

    // The tick the show stands at after a pause or a seek (null: at its end, start over).
    keepPosition(tick, now = false) {
        this.urlTick = tick;
        if (now) {
            this.writeUrl();
            return;
        }
        if (!this.urlTimer) this.urlTimer = setTimeout(() => this.writeUrl(), urlEveryMs);
    }

    writeUrl() {
        clearTimeout(this.urlTimer);
        this.urlTimer = 0;
        if (this.urlTick === undefined) return;
        const search = withStart(location.search, this.urlTick);
        if (search !== location.search)
            history.replaceState(history.state, '', `${location.pathname}${search}${location.hash}`);
        this.urlTick = undefined;
    }

    // The site kept for offline visits (where the browser has service workers, over https or
    // on this machine).
    static keepOffline() {
        if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
        navigator.serviceWorker.register('service-worker.js').catch((e) =>
            console.info('show: no offline copy', e));
    }
}
