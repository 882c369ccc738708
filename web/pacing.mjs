// pacing.mjs - the show's pictures on the page's refreshes.
// Owns: the pictures the show's module handed over and not yet drawn, the requestAnimationFrame
// loop that draws at each refresh the newest picture due by then (the only place the canvas
// is drawn; it runs while pictures wait, and until the refresh is measured), the screen's
// refresh rate as measured from the loop's timestamps, the refresh times the module reads to
// lock its display clock to them (live/live_core.h), and the figures of how the pictures fell
// on the refreshes (showStatus.display).
const measuredIntervals = 120; // the refresh rate is measured over the last this many
const enoughIntervals = 20;    // and known once there are this many
const keptRefreshes = 64;      // refresh times the module has not read yet, at most

export class Pacer {
    // draw(pixels, caption): puts a picture (null: the one there stays) and its caption on the
    // canvas; called in the loop's callbacks only.
    constructor(draw) {
        this.draw = draw;
        this.waiting = [];  // { frame, due, pixels (null: the same as the one before), caption }
        this.spare = [];
        this.pixels = null; // the newest pixels handed over
        this.intervals = [];
        this.refreshes = [];
        this.lastTime = 0;
        this.callbacks = 0;
        this.counted = null; // { frame, callback } of the last picture counted
        this.share = 1;
        // dropped and repeated count them all; droppedAtMissed the ones at the first refresh
        // after one the page was not called back for (the machine's, not the pacing's).
        this.figures = { pictures: 0, drawn: 0, repeated: 0, dropped: 0, missedRefreshes: 0,
            droppedAtMissed: 0 };
        this.afterMiss = false;
        this.requested = false;
        this.ranOn = false;
        this.onFrame = (time) => this.frame(time);
        this.request();
    }

    request() {
        if (this.requested) return;
        this.requested = true;
        requestAnimationFrame(this.onFrame);
    }

    // The screen's refresh in hertz, 0 until measured.
    refreshHz() {
        if (this.intervals.length < enoughIntervals) return 0;
        const sorted = [...this.intervals].sort((a, b) => a - b);
        const median = sorted[sorted.length >> 1];
        const near = this.intervals.filter((ms) => Math.abs(ms - median) < 0.1 * median);
        return 1000 * near.length / near.reduce((a, b) => a + b, 0);
    }

    // Resolves once the refresh rate is known (or after two seconds: a hidden page has none).
    measured() {
        return new Promise((resolve) => {
            const began = performance.now();
            const check = () => {
                if (this.refreshHz() > 0 || performance.now() - began > 2000) resolve();
                else setTimeout(check, 20);
            };
            check();
        });
    }

    // The oldest refresh time the module has not read yet, or -1.
    nextRefresh() {
        return this.refreshes.length ? this.refreshes.shift() : -1;
    }

    // A picture from the module: `rgba` (copied; null: the same picture as the one before) is
    // due on screen at `due` (performance.now() time; 0: at once, outside the pacing, when the
    // show stands still or jumps). `share`: the refreshes a picture takes, as the display
    // clock and the screen have it.
    picture(rgba, caption, frame, due, share) {
        let pixels = null;
        if (rgba) {
            pixels = this.spare.pop() ?? new Uint8ClampedArray(rgba.length);
            pixels.set(rgba);
            this.pixels = pixels;
        }
        if (due === 0) {
            this.clear();
            this.counted = null;
            pixels = this.pixels;
        }
        this.share = share;
        this.waiting.push({ frame, due, pixels, caption, paced: due !== 0 });
        this.request();
        // Out of sight the page has no refreshes: the oldest go (the show pauses there anyway).
        while (this.waiting.length > keptRefreshes) {
            const old = this.waiting.shift();
            if (old.pixels && old.pixels !== this.pixels && !this.waiting.some((w) => w.pixels === old.pixels))
                this.spare.push(old.pixels);
        }
    }

    // Everything waiting goes on screen at the next refresh (the show stands still or ended).
    flush() {
        for (const w of this.waiting) w.due = 0;
        this.counted = null;
        if (this.waiting.length) this.request();
    }

    clear() {
        for (const w of this.waiting) if (w.pixels && w.pixels !== this.pixels) this.spare.push(w.pixels);
        this.waiting.length = 0;
    }

    frame(time) {
        // Timed against the callback before only when the loop ran on from that one.
        const ranOn = this.ranOn;
        this.requested = false;
        this.afterMiss = false;
        if (ranOn) {
            const interval = time - this.lastTime;
            // A refresh the browser did not call back for: the page's thread was busy, or the
            // machine itself missed it.
            const hz = this.refreshHz();
            this.afterMiss = hz > 0 && interval > 1.5 * 1000 / hz;
            if (this.afterMiss) this.figures.missedRefreshes += Math.round(interval * hz / 1000) - 1;
            this.intervals.push(interval);
            if (this.intervals.length > measuredIntervals) this.intervals.shift();
        }
        this.lastTime = time;
        this.callbacks++;
        this.ranOn = this.waiting.length > 0 || this.intervals.length < enoughIntervals;
        if (this.ranOn) this.request();
        this.refreshes.push(time);
        if (this.refreshes.length > keptRefreshes) this.refreshes.shift();
        let due = 0;
        while (due < this.waiting.length && this.waiting[due].due <= time) due++;
        if (!due) return;
        // The newest due picture goes on screen; the ones before it never do. A picture that
        // is the same as the one before takes the pixels of the last one that was not.
        let pixels = null;
        for (let i = 0; i < due; i++) if (this.waiting[i].pixels) pixels = this.waiting[i].pixels;
        const newest = this.waiting[due - 1];
        for (let i = 0; i < due; i++) {
            const p = this.waiting[i].pixels;
            if (p && p !== pixels && p !== this.pixels) this.spare.push(p);
        }
        this.waiting.splice(0, due);
        this.draw(pixels, newest.caption);
        if (pixels && pixels !== this.pixels) this.spare.push(pixels);
        this.figures.drawn++;
        if (newest.paced) this.count(newest.frame);
    }

    count(frame) {
        const f = this.figures;
        if (!this.counted) {
            f.pictures++;
        } else if (frame > this.counted.frame) {
            f.pictures += frame - this.counted.frame;
            f.dropped += frame - this.counted.frame - 1;
            if (this.afterMiss) f.droppedAtMissed += frame - this.counted.frame - 1;
            const held = this.callbacks - this.counted.callback;
            if (held > this.share) f.repeated += held - this.share;
        }
        this.counted = { frame, callback: this.callbacks };
    }
}
