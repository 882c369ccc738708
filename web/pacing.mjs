// pacing.mjs - the show's pictures on the page's refreshes.
// Owns: the pictures the show's module handed over and not yet on screen, the
// requestAnimationFrame loop that draws at each refresh the newest picture due by then (the only
// place the canvas is drawn; it runs while a new picture waits, and until the refresh is
// measured), the screen's refresh rate as measured from the loop's timestamps, the refresh times
// the module reads to lock its display clock to them (live/live_core.h), and the figures of how
// the pictures fell on the refreshes (showStatus.display).
const measuredIntervals = 120; // the refresh rate is measured over the last this many
const enoughIntervals = 10;    // and known once there are this many
const keptRefreshes = 64;      // refresh times the module has not read yet, at most

export class Pacer {
    // draw(pixels, caption): puts a picture (null: the one there stays) and its caption on the
    // canvas; called in the loop's callbacks only.
    constructor(draw) {
        this.draw = draw;
        // { frame, due, pixels (null: the same as the one before), caption, paced }
        this.waiting = [];
        this.spare = [];
        this.pixels = null; // the newest pixels handed over
        this.intervals = [];
        this.refreshes = [];
        this.lastTime = 0;   // the last callback's time, and its refresh counted from the first
        this.refresh = 0;
        this.counted = null; // { frame, refresh } of the last picture counted
        this.share = 1;
        // dropped and repeated count them all; droppedAtMissed the ones lost at the first
        // refresh after one the page was not called back for (the machine's, not the pacing's).
        this.figures = { pictures: 0, drawn: 0, repeated: 0, dropped: 0, missedRefreshes: 0,
            droppedAtMissed: 0 };
        this.requested = false;
        this.ranOn = false; // the loop asked for the callback after the last one
        this.onFrame = (time) => this.frame(time);
        this.request();
    }

    request() {
        if (this.requested) return;
        this.requested = true;
        requestAnimationFrame(this.onFrame);
    }

    // The screen's refresh in hertz, 0 until measured. A busy page (loading, compiling) skips
    // refreshes: each interval is then a whole number of the shortest ones.
    refreshHz() {
        if (this.intervals.length < enoughIntervals) return 0;
        const sorted = [...this.intervals].sort((a, b) => a - b);
        const shortest = sorted[Math.floor(sorted.length / 5)];
        let periods = 0, total = 0;
        for (const ms of this.intervals) {
            const n = Math.round(ms / shortest);
            if (n >= 1 && Math.abs(ms - n * shortest) < 0.15 * shortest) {
                periods += n;
                total += ms;
            }
        }
        return periods ? 1000 * periods / total : 0;
    }

    // Resolves once the refresh rate is known (or after two seconds: a hidden page has none).
    measured() {
        return new Promise((resolve) => {
            const began = performance.now();
            const check = () => {
                if (this.refreshHz() > 0 || performance.now() - began > 2000) resolve();
                else setTimeout(check, 10);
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
        this.settleHeld(performance.now());
        // A picture the same as the one on screen needs no frame of its own.
        if (this.waiting.some((w) => w.pixels || w.caption !== this.caption)) this.request();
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

    // The refresh at or after time t, counted as this.refresh is, from the last callback on.
    refreshAt(t) {
        const hz = this.refreshHz();
        if (!hz || !this.lastTime) return this.refresh;
        return this.refresh + Math.max(0, Math.ceil((t - this.lastTime) * hz / 1000 - 1e-6));
    }

    // Pictures the same as the one on screen, due before now and before any new one waiting,
    // are on screen already: counted at their refreshes, without a frame of their own.
    settleHeld(now) {
        while (this.waiting.length && !this.waiting[0].pixels && this.waiting[0].due <= now &&
               this.waiting[0].caption === this.caption) {
            const w = this.waiting.shift();
            if (w.paced) this.count(w.frame, this.refreshAt(w.due), false);
        }
    }

    frame(time) {
        const ranOn = this.ranOn;
        this.requested = false;
        const hz = this.refreshHz();
        let afterMiss = false;
        if (this.lastTime) {
            const interval = time - this.lastTime;
            if (ranOn) {
                // A refresh the browser did not call back for: the page's thread was busy, or
                // the machine itself missed it.
                afterMiss = hz > 0 && interval > 1.5 * 1000 / hz;
                if (afterMiss) this.figures.missedRefreshes += Math.round(interval * hz / 1000) - 1;
                this.intervals.push(interval);
                if (this.intervals.length > measuredIntervals) this.intervals.shift();
            }
            // Refreshes the loop ran through count one a callback (the missed ones are counted
            // apart); across a pause of the loop, as many as passed.
            this.refresh += ranOn || !hz ? 1 : Math.max(1, Math.round(interval * hz / 1000));
        }
        this.lastTime = time;
        this.refreshes.push(time);
        if (this.refreshes.length > keptRefreshes) this.refreshes.shift();
        let due = 0;
        while (due < this.waiting.length && this.waiting[due].due <= time) due++;
        if (due) {
            // The newest due picture goes on screen; a new one before it never does. A picture
            // the same as the one before goes with the pixels of the last new one.
            let last = -1;
            for (let i = 0; i < due; i++) if (this.waiting[i].pixels) last = i;
            const pixels = last >= 0 ? this.waiting[last].pixels : null;
            const newest = this.waiting[due - 1];
            for (let i = 0; i < due; i++) {
                const w = this.waiting[i];
                if (w.pixels && w.pixels !== pixels && w.pixels !== this.pixels) this.spare.push(w.pixels);
                if (!w.paced) continue;
                // The held pictures before the newest new one stood on screen at their own
                // refreshes; the newest and the ones after it go out now.
                const shownNow = i >= last;
                if (w.pixels && i !== last) this.count(w.frame, null, afterMiss);
                else this.count(w.frame, shownNow ? this.refresh : this.refreshAt(w.due), afterMiss);
            }
            this.waiting.splice(0, due);
            this.caption = newest.caption;
            this.draw(pixels, newest.caption);
            if (pixels && pixels !== this.pixels) this.spare.push(pixels);
            this.figures.drawn++;
        }
        this.settleHeld(time);
        this.ranOn = this.waiting.some((w) => w.pixels || w.caption !== this.caption) ||
            this.intervals.length < enoughIntervals;
        if (this.ranOn) this.request();
    }

    // A picture on screen from `refresh` on, or (null) one that never got there.
    count(frame, refresh, afterMiss) {
        const f = this.figures;
        f.pictures++;
        if (refresh === null) {
            f.dropped++;
            if (afterMiss) f.droppedAtMissed++;
            return;
        }
        if (this.counted) {
            const held = refresh - this.counted.refresh;
            if (held > this.share) f.repeated += held - this.share;
            if (held <= 0) {
                // Two in one refresh: the one before never had one of its own.
                f.dropped++;
                if (afterMiss) f.droppedAtMissed++;
            }
        }
        this.counted = { frame, refresh };
    }
}
