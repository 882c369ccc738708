// controls.mjs - the control strip over the picture's foot, and what touch and the mouse do on
// the picture.
// Owns: the strip's buttons (play or pause, mute and volume, captions, full screen, end), the
// timeline's touch area over the bar (which shows the position), and the gestures: a click or
// a tap on the picture pauses or plays on, a double tap on its left or right third goes 5 s
// back or on, a double click toggles full screen. As on the video players of phones, a tap
// while the strip is down only brings it up. What each does is the page's (the actions
// given); the strip is shown while the page says so, or while one of its controls has focus.
const doubleTapMs = 300;
const tapSlopPx = 12;
const tapLongestMs = 600;
const focusRevealMs = 1000;

export class Controls {
    // elements: { screen, strip, timeline, play, mute, volume, captions, full, end }
    // actions: { togglePause(), seekBy(seconds), toggleFullScreen(), doubleClick(), toggleCaptions(),
    //            toggleMute(), setVolume(0..1), end(), reveal(), timeline(kind, event) }
    constructor(elements, actions) {
        this.e = elements;
        this.actions = actions;
        this.shown = false;
        this.focused = false;
        this.pendingTap = null; // a touch tap on a side third, waiting for its second tap
        this.seekingSide = 0;   // the side of the double tap under way, or 0
        this.lastTapAt = 0;
        this.down = null;       // the pointer pressed on the picture
        this.lastPointerType = '';
        this.focusTimer = 0;
        const { play, mute, volume, captions, full, end, strip, timeline, screen } = elements;
        play.addEventListener('click', () => actions.togglePause());
        mute.addEventListener('click', () => actions.toggleMute());
        volume.addEventListener('input', () => actions.setVolume(volume.value / 100));
        captions.addEventListener('click', () => actions.toggleCaptions());
        full.addEventListener('click', () => actions.toggleFullScreen());
        end.addEventListener('click', () => actions.end());
        // The strip's own presses are not the picture's.
        for (const kind of ['pointerdown', 'pointerup', 'click', 'dblclick'])
            strip.addEventListener(kind, (event) => event.stopPropagation());

        timeline.addEventListener('pointerdown', (event) => {
            event.stopPropagation();
            if (event.button !== 0) return;
            timeline.setPointerCapture(event.pointerId);
            actions.timeline('down', event);
        });
        timeline.addEventListener('pointermove', (event) => {
            if (timeline.hasPointerCapture(event.pointerId)) actions.timeline('move', event);
        });
        const release = (event) => {
            event.stopPropagation();
            actions.timeline('up', event);
        };
        timeline.addEventListener('pointerup', release);
        timeline.addEventListener('lostpointercapture', release);
        timeline.addEventListener('click', (event) => event.stopPropagation());
        timeline.addEventListener('dblclick', (event) => event.stopPropagation());

        screen.addEventListener('pointerdown', (event) => {
            if (!event.isPrimary || event.button !== 0) return;
            this.down = { x: event.clientX, y: event.clientY, at: performance.now(),
                          type: event.pointerType };
        });
        screen.addEventListener('pointerup', (event) => {
            const down = this.down;
            this.down = null;
            if (!down || !event.isPrimary) return;
            const moved = Math.hypot(event.clientX - down.x, event.clientY - down.y);
            if (moved > tapSlopPx || performance.now() - down.at > tapLongestMs) return;
            if (down.type === 'mouse') this.click();
            else this.tap(event);
        });
        // Two taps make a double click too: only the mouse's toggles full screen.
        screen.addEventListener('dblclick', () => {
            if (this.lastPointerType === 'mouse') actions.doubleClick();
        });
        screen.addEventListener('pointerdown', (event) => { this.lastPointerType = event.pointerType; },
            { capture: true });

        // Focus on a control brings the strip up, and keeps it up while it stays there.
        const controlsOf = [strip, timeline];
        for (const part of controlsOf) {
            part.addEventListener('focusin', () => this.focus(true));
            part.addEventListener('focusout', (event) => {
                if (!controlsOf.some((p) => p.contains(event.relatedTarget))) this.focus(false);
            });
        }
    }

    click() {
        this.actions.reveal();
        this.actions.togglePause();
    }

    // A tap: pause or play on; a second tap soon after on the same side third seeks instead, and
    // so does every further one while they keep coming.
    tap(event) {
        const box = this.e.screen.getBoundingClientRect();
        const x = (event.clientX - box.left) / box.width;
        const side = x < 1 / 3 ? -1 : x > 2 / 3 ? 1 : 0;
        const now = performance.now();
        const soon = now - this.lastTapAt < doubleTapMs;
        const wasShown = this.shown || this.focused;
        this.lastTapAt = now;
        this.actions.reveal();
        if (side !== 0 && soon && (this.pendingTap?.side === side || this.seekingSide === side)) {
            if (this.pendingTap) clearTimeout(this.pendingTap.timer);
            this.pendingTap = null;
            this.seekingSide = side;
            this.actions.seekBy(5 * side);
            return;
        }
        this.seekingSide = 0;
        if (this.pendingTap) {
            clearTimeout(this.pendingTap.timer);
            this.pendingTap = null;
        }
        if (side === 0) {
            if (wasShown) this.actions.togglePause();
            return;
        }
        this.pendingTap = { side, timer: setTimeout(() => {
            this.pendingTap = null;
            if (wasShown) this.actions.togglePause();
        }, doubleTapMs) };
    }

    focus(on) {
        this.focused = on;
        clearInterval(this.focusTimer);
        if (on) {
            this.actions.reveal();
            this.focusTimer = setInterval(() => this.actions.reveal(), focusRevealMs);
        }
        this.show(this.shown);
    }

    // shown: the page has its timeline bar up.
    show(shown) {
        this.shown = shown;
        this.e.screen.classList.toggle('controls', shown || this.focused);
    }

    // What the buttons say; cheap to call often (only changes touch the page).
    update({ paused, muted, captions, full }) {
        const { play, mute, captions: cc, full: fs } = this.e;
        setState(play, 'paused', paused, paused ? 'Play' : 'Pause');
        setState(mute, 'muted', muted, muted ? 'Unmute' : 'Mute');
        const pressed = String(captions);
        if (cc.getAttribute('aria-pressed') !== pressed) cc.setAttribute('aria-pressed', pressed);
        const fullLabel = full ? 'Leave full screen' : 'Full screen';
        if (fs.getAttribute('aria-label') !== fullLabel) fs.setAttribute('aria-label', fullLabel);
    }
}

function setState(button, name, on, label) {
    if (button.classList.contains(name) !== on) button.classList.toggle(name, on);
    if (button.getAttribute('aria-label') !== label) button.setAttribute('aria-label', label);
}
