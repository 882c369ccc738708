// pacing.mjs - the show's pictures on the page's refreshes.
// Owns: the pictures the show's module handed over and not yet on screen, the
// requestAnimationFrame loop that draws at each refresh the newest picture due by then (the only
// place the canvas is drawn; it runs while a picture waits for its refresh, and until the refresh
// is measured), the screen's refresh rate as measured from the loop's timestamps, the refresh times
// the module reads to lock its display clock to them (live/live_core.h), and the figures of how
// the pictures fell on the refreshes (showStatus.display).
const measuredIntervals = 120; // the refresh rate is measured over the last this many
const enoughIntervals = 10;    // and known once there are this many (roughly: the loop runs on
                               // until there are measuredIntervals, as the page loads)
const keptRefreshes = 64;      // refresh times the module has not read yet, at most

// The refresh rate (Hz) that the callbacks `intervals` apart (ms) fit best; 0: none. The
// typical short interval gives the period roughly; the whole span is then a whole number of
// periods, and the right number is the one that puts the callbacks at the same phase of a
// period (the longest mean of their phases as unit vectors). From that phase each callback is
// put at its nearest refresh, and the period is fitted to them all.
function fitRefresh(intervals) {
    const sorted = [...intervals].sort((a, b) => a - b);
    const short = sorted.filter((ms) => ms <= 1.5 * sorted[Math.floor(sorted.length / 5)]);
    const rough = short[Math.floor(short.length / 2)];
    const times = [0];
    for (const ms of intervals) times.push(times[times.length - 1] + ms);
    const span = times[times.length - 1];
    if (!(rough > 0) || span < 2 * rough) return 0;
    let best = null;
    for (let n = Math.max(1, Math.floor(span / (1.25 * rough))); n <= Math.ceil(span / (0.8 * rough)); n++) {
        const period = span / n;
        let x = 0, y = 0;
        for (const t of times) {
            const angle = 2 * Math.PI * t / period;
            x += Math.cos(angle);
            y += Math.sin(angle);
        }
        if (!best || x * x + y * y > best.length)
            best = { length: x * x + y * y, period, offset: Math.atan2(y, x) / (2 * Math.PI) * period };
    }
    let line = { slope: best.period, offset: best.offset };
    for (let pass = 0; pass < 2 && line; pass++) {
        const { slope, offset } = line;
        let last = -Infinity;
        line = fitLine(times.map((t) => (last = Math.max(last, Math.round((t - offset) / slope)))), times);
    }
    return line && line.slope > 0 ? 1000 / line.slope : 0;
}

// The least-squares line through (x, y): { slope, offset }, or null.
function fitLine(xs, ys) {
    const n = xs.length;
    let sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (let i = 0; i < n; i++) {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    const spread = sxx - sx * sx / n;
    if (!(spread > 0)) return null;
    const slope = (sxy - sx * sy / n) / spread;
    return { slope, offset: (sy - slope * sx) / n };
}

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
        this.intervalsAdded = 0; // and the count they were when the rate was last fitted
        this.hzOf = -1;
        this.hz = 0;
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
    // refreshes, and some engines (WebKitGTK) stamp their callbacks with their own times to the
    // millisecond, not the refreshes': an interval is then a few milliseconds long or short,
    // its neighbour the other way. So the rate is fitted to the callbacks' times (fitRefresh),
    // not to their intervals one by one.
    refreshHz() {
        if (this.intervals.length < enoughIntervals) return 0;
        if (this.hzOf !== this.intervalsAdded) {
            this.hzOf = this.intervalsAdded;
            this.hz = fitRefresh(this.intervals);
        }
        return this.hz;
    }

    // Resolves once the refresh rate is known well (or after two seconds: a hidden page has
    // none, and a page started as it loads takes what it has by then).
    measured() {
        return new Promise((resolve) => {
            const began = performance.now();
            const check = () => {
                if (this.intervals.length >= measuredIntervals || performance.now() - began > 2000) resolve();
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
        if (this.runsOn()) this.request();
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
                this.intervalsAdded++;
                if (this.intervals.length > measuredIntervals) this.intervals.shift();
            }
            // Refreshes the loop ran through count one a callback (the missed ones are counted
            // apart); across a pause of the loop, as many as passed.
            this.refresh += ranOn || !hz ? 1 : Math.max(1, Math.round(interval * hz / 1000));
        }
        this.lastTime = time;
        this.refreshes.push(time);
        if (this.refreshes.length > keptRefreshes) this.refreshes.shift();
        this.settleHeld(time); // no draw for the pictures the same as the one on screen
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
        this.ranOn = this.runsOn();
        if (this.ranOn) this.request();
    }

    // Whether the loop asks for the next refresh: while a picture waits for its refresh, even
    // one the same as the one on screen, and until the refresh is measured. Some engines
    // (Firefox on a timer's vsync) start their refreshes afresh, at a phase of their own, each
    // time the loop starts again: the display clock's lock would then walk the pictures' due
    // times across the new refreshes, and each picture due at a refresh's very time goes out
    // there or a refresh later as the callback's timestamp jitters (shown twice, or never).
    runsOn() {
        return this.waiting.some((w) => w.paced || w.pixels || w.caption !== this.caption) ||
            this.intervals.length < measuredIntervals;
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
