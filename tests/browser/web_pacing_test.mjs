// The page's pictures on its refreshes. In node, the pacer (web/pacing.mjs) on simulated
// requestAnimationFrame callbacks: each refresh draws the newest picture due by its time,
// pictures due twice in one refresh lose the older, a picture's extra refreshes are counted,
// and so are the refreshes the page was not called back for. In chromium, the page from scene
// 14, silent and with sound: every picture reaches the canvas in a requestAnimationFrame
// callback and nowhere else, and the display clock is locked to the page's 60 Hz refresh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch, serve, siteDir, sourceDir, waitFor } from './web_harness.mjs';

// requestAnimationFrame as the tests drive it: callbacks wait until refresh(time).
let pending = [];
globalThis.requestAnimationFrame = (callback) => pending.push(callback);
function refresh(time) {
    const callbacks = pending;
    pending = [];
    for (const callback of callbacks) callback(time);
}
const { Pacer } = await import(pathToFileURL(join(sourceDir, 'web/pacing.mjs')));

test('the pacer draws the newest picture due at each refresh', async (t) => {
    const period = 1000 / 60;
    const pixels = (n) => new Uint8ClampedArray(16).fill(n);
    const cases = [
        {
            what: 'one picture a refresh, each due half a refresh before its own',
            pictures: [0, 1, 2, 3, 4, 5].map((n) => ({ frame: n, due: (n + 0.5) * period })),
            refreshes: [1, 2, 3, 4, 5, 6],
            drawn: [0, 1, 2, 3, 4, 5],
            figures: { pictures: 6, repeated: 0, dropped: 0, missedRefreshes: 0 },
        },
        {
            what: 'a picture held for a refresh of its own: shown twice once',
            pictures: [0, 1, 2].map((n) => ({ frame: n, due: [0.5, 1.5, 3.5][n] * period })),
            refreshes: [1, 2, 3, 4],
            drawn: [0, 1, 2],
            figures: { pictures: 3, repeated: 1, dropped: 0, missedRefreshes: 0 },
        },
        {
            what: 'two pictures due within one refresh: the older is never shown',
            pictures: [0, 1, 2, 3].map((n) => ({ frame: n, due: [0.5, 1.2, 1.7, 2.5][n] * period })),
            refreshes: [1, 2, 3],
            drawn: [0, 2, 3],
            figures: { pictures: 4, repeated: 0, dropped: 1, missedRefreshes: 0 },
        },
        {
            what: 'a refresh the page missed is counted apart',
            pictures: [0, 1, 2, 3].map((n) => ({ frame: n, due: (n + 0.5) * period })),
            refreshes: [1, 2, 4, 5],
            drawn: [0, 1, 3],
            figures: { pictures: 4, repeated: 0, dropped: 1, missedRefreshes: 1 },
            droppedAtMissed: 1, // the one lost is lost to the missed refresh
        },
        {
            what: 'two refreshes a picture (120 Hz) are its share, not repeats',
            share: 2,
            pictures: [0, 1, 2].map((n) => ({ frame: n, due: (2 * n + 0.5) * period })),
            refreshes: [1, 2, 3, 4, 5, 6],
            drawn: [0, 1, 2],
            figures: { pictures: 3, repeated: 0, dropped: 0, missedRefreshes: 0 },
        },
        {
            what: 'a picture to show at once leaves the pacing, and the ones waiting go',
            pictures: [{ frame: 0, due: 0.5 * period }, { frame: 1, due: 1.5 * period },
                { frame: 7, due: 0 }, { frame: 8, due: 2.5 * period }],
            refreshes: [1, 2, 3],
            drawn: [7, 8],
            figures: { pictures: 1, repeated: 0, dropped: 0, missedRefreshes: 0 },
        },
    ];
    for (const c of cases) {
        await t.test(c.what, () => {
            pending = [];
            const drawn = [];
            let shown = -1;
            // The frames whose pixels went to the canvas, one a refresh that drew.
            const pacer = new Pacer((p) => {
                if (p) shown = p[0];
                drawn.push(shown);
            });
            const base = 1000;
            // The refresh rate is measured first.
            for (let k = -30; k <= 0; k++) refresh(base + k * period);
            for (const p of c.pictures)
                pacer.picture(pixels(p.frame), -1, p.frame, p.due && base + p.due, c.share ?? 1);
            for (const k of c.refreshes) refresh(base + k * period);
            assert.ok(Math.abs(pacer.refreshHz() - 60) < 0.01, `measured ${pacer.refreshHz()} Hz`);
            assert.deepEqual(drawn, c.drawn);
            const { pictures, repeated, dropped, missedRefreshes, droppedAtMissed } = pacer.figures;
            assert.deepEqual({ pictures, repeated, dropped, missedRefreshes }, c.figures);
            assert.equal(droppedAtMissed, c.droppedAtMissed ?? 0, 'lost after a missed refresh');
        });
    }
});

test('the loop runs on at every refresh while pictures wait for theirs, even unchanged ones', () => {
    // An engine may start its refreshes at a phase of their own each time the loop starts again
    // (Firefox on a timer's vsync); the display clock's lock then walks the due times across them.
    pending = [];
    const period = 1000 / 60, base = 1000;
    const drawn = [];
    const pacer = new Pacer((p) => drawn.push(p ? p[0] : null));
    for (let k = -130; k <= 0; k++) refresh(base + k * period);
    // Handed over three refreshes ahead, as the module does; only frames 0 and 6 are new.
    const hand = (n) => pacer.picture(n === 0 || n === 6 ? new Uint8ClampedArray(16).fill(n) : null,
        -1, n, base + (n + 0.5) * period, 1);
    for (let n = 0; n < 3; n++) hand(n);
    const asked = [];
    for (let k = 1; k <= 8; k++) {
        hand(k + 2);
        if (pending.length) refresh(base + k * period);
        asked.push(pending.length === 1);
    }
    assert.deepEqual(asked, Array(8).fill(true), 'the loop asked for the next refresh');
    assert.deepEqual(drawn, [0, 6]);
    const { pictures, repeated, dropped } = pacer.figures;
    assert.deepEqual({ pictures, repeated, dropped }, { pictures: 8, repeated: 0, dropped: 0 });
});

// Callback times for `count` refreshes of a screen at `hz`: `skip(k)` whether the page misses
// refresh k, `late(k)` how many ms after it the callback is timed (as an engine that stamps its
// callbacks, not the refreshes), and `round` to the millisecond (WebKitGTK's timestamps).
function callbackTimes({ hz, count, skip = () => false, late = () => 0, round = false }) {
    const times = [];
    for (let k = 0; k < count; k++) {
        if (skip(k)) continue;
        const t = 1000 + k * 1000 / hz + late(k);
        times.push(round ? Math.floor(t) : t);
    }
    return times;
}

test('the refresh is measured from callback times that jitter', async (t) => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const cases = [
        { what: 'a steady 60 Hz', hz: 60 },
        { what: 'a busy page that misses one refresh in three', hz: 60, skip: (k) => k % 3 === 1 },
        { what: 'a busy page that misses runs of refreshes', hz: 60, skip: (k) => k % 40 >= 35 },
        // As WebKitGTK's on Xvfb: stamped up to 6 ms late, now and then 10 ms, to the millisecond.
        { what: 'callbacks stamped late by up to 6 ms, to the millisecond', hz: 60, round: true,
            late: (k) => 6 * random() + (k % 17 === 0 ? 10 : 0) },
        { what: 'the same at 144 Hz', hz: 144, round: true, late: () => 3 * random() },
        { what: 'the same at 59.94 Hz, missing refreshes', hz: 60 / 1.001, round: true,
            late: () => 6 * random(), skip: (k) => k % 29 === 5 },
    ];
    for (const c of cases) {
        await t.test(c.what, () => {
            pending = [];
            const pacer = new Pacer(() => {});
            for (const time of callbackTimes({ count: 200, ...c })) refresh(time);
            // Within a thousandth: the display clock rounds to 60 Hz (or 59.94 Hz) only so near.
            assert.ok(Math.abs(pacer.refreshHz() - c.hz) < 0.001 * c.hz,
                `measured ${pacer.refreshHz().toFixed(3)} Hz of ${c.hz.toFixed(3)}`);
        });
    }
});

test('the page draws its pictures in requestAnimationFrame callbacks only', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const sound of [false, true]) {
        await t.test(sound ? 'with sound' : 'silent', async () => {
            const page = await browser.newPage();
            try {
                // Every putImageData on the picture's canvas, and whether it came inside a
                // requestAnimationFrame callback.
                await page.addInitScript(() => {
                    window.draws = { inside: 0, outside: 0 };
                    let inCallback = 0;
                    const request = window.requestAnimationFrame.bind(window);
                    window.requestAnimationFrame = (callback) => request((time) => {
                        inCallback++;
                        try {
                            callback(time);
                        } finally {
                            inCallback--;
                        }
                    });
                    const put = CanvasRenderingContext2D.prototype.putImageData;
                    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
                        if (this.canvas.id === 'picture') {
                            if (inCallback) window.draws.inside++;
                            else window.draws.outside++;
                        }
                        return put.apply(this, args);
                    };
                });
                await page.goto(`${server.url}?start=s14${sound ? '' : '&silent'}`);
                await waitFor(page, 'the start prompt', () =>
                    document.getElementById('prompt-text').textContent.startsWith('Click'));
                await page.click('#prompt');
                await waitFor(page, '200 pictures drawn', () => window.draws.inside >= 200);
                const { draws, display } = await page.evaluate(() =>
                    ({ draws: window.draws, display: window.showStatus.display }));
                assert.equal(draws.outside, 0, 'pictures drawn outside requestAnimationFrame');
                // The lock follows the refresh chromium measured: 60 Hz on a quiet machine, but
                // a loaded one may deliver every second or third frame (30 or 20 Hz), where the
                // registers' rate must hold instead. Measured on a loaded machine, a 60 Hz
                // screen can come out nearer the television rate a thousandth below it: the
                // clock takes the nominal rate nearest the refresh within 0.1%, else the refresh,
                // named to 0.01 Hz (live/display_clock.cpp's nameRate).
                if (Math.abs(display.screenHz - 60) < 0.6) {
                    assert.equal(display.locked, true, `locked to the screen (${display.screenHz} Hz)`);
                    const hz = display.screenHz, television = 60 / 1.001;
                    const nominal = Math.abs(hz - 60) <= Math.abs(hz - television) ? 60 : television;
                    const expected = Math.round((Math.abs(hz - nominal) <= 0.001 * hz ? nominal : hz) * 100) / 100;
                    assert.ok(Math.abs(display.hz - expected) < 1e-6, `${display.hz} Hz for a screen of ${hz} Hz`);
                } else {
                    assert.equal(display.locked, false, `not locked to ${display.screenHz} Hz`);
                }
                assert.ok(display.pictures > 0 && display.drawn >= 200, JSON.stringify(display));
            } finally {
                await page.close();
            }
        });
    }
});
