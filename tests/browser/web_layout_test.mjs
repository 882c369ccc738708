// The picture as large as the room, on phones and desktops: at each window the picture keeps
// 4:3 and takes the largest whole multiple of device pixels where one fills nine tenths of what
// fits, else exactly what fits (drawn at the next whole multiple and smoothed down, never
// blurred up); turning the captions on does not change its size; the picture, the strip, the
// timeline and the captions all lie on the screen; in full screen it takes nine tenths of the
// screen's shorter side or more; scale=N stands, but no larger than fits. The canvas the show
// draws to holds the native picture at 320x240 throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { canvasDifference, displayRate, launch, nativePictures, serve, siteDir, waitFor } from './web_harness.mjs';

const windows = [
    { name: 'phone upright', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: 'phone on its side', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: 'desktop 1280x800', viewport: { width: 1280, height: 800 } },
    { name: 'desktop 1920x1080', viewport: { width: 1920, height: 1080 } },
    { name: 'a small window, 600x400', viewport: { width: 600, height: 400 } },
    { name: 'a wide, low window, 2560x600', viewport: { width: 2560, height: 600 } },
    { name: 'a high-density desktop, 1440x900 at 2', viewport: { width: 1440, height: 900 }, deviceScaleFactor: 2 },
];

// The rule, from the room in device pixels: the whole multiple n of 320x240 below what fits (f)
// where n/f >= 0.9, else f itself. Returns the size in CSS pixels and whether it is whole.
function expectedSize(width, height, ratio) {
    const fits = Math.min(Math.floor(width * ratio) / 320, Math.floor(height * ratio) / 240);
    const whole = Math.floor(fits);
    const factor = whole >= 1 && whole / fits >= 0.9 - 1e-9 ? whole : fits;
    return { width: Math.round(320 * factor) / ratio, height: Math.round(240 * factor) / ratio,
             whole: factor === whole, upscale: Math.ceil(factor) };
}

const tick = 741; // a text page over a picture (scene 2)

async function measure(page) {
    return page.evaluate(() => {
        const box = (id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
        };
        const view = document.getElementById('view');
        return { picture: box('screen'), strip: box('strip'), timeline: box('timeline'), caption: box('caption'),
                 room: [innerWidth, innerHeight], view: { hidden: view.hidden, width: view.width, height: view.height,
                 rendering: getComputedStyle(view).imageRendering },
                 canvas: [document.getElementById('picture').width, document.getElementById('picture').height] };
    });
}

function assertOnScreen(m, what) {
    for (const part of ['picture', 'strip', 'timeline', 'caption']) {
        const b = m[part];
        assert.ok(b.left >= -0.01 && b.top >= -0.01 && b.right <= m.room[0] + 0.01 && b.bottom <= m.room[1] + 0.01,
            `${what}: the ${part} ${JSON.stringify(b)} lies in ${m.room}`);
    }
}

test('the picture as large as the window', async (t) => {
    const expected = nativePictures([tick]).get(tick);
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const w of windows) {
        await t.test(w.name, async () => {
            const { name, ...options } = w;
            const context = await browser.newContext(options);
            const page = await context.newPage();
            try {
                await page.goto(`${server.url}?start=${tick}&paused&display-rate=${displayRate}`);
                await waitFor(page, `paused at ${tick}`, (n) => window.showStatus?.paused && window.showStatus.tick >= n, tick);
                const ratio = w.deviceScaleFactor ?? 1;
                const size = expectedSize(w.viewport.width, w.viewport.height, ratio);
                const off = await measure(page);
                // The browser lays boxes out in 64ths of a CSS pixel.
                assert.ok(Math.abs(off.picture.width - size.width) < 1 / 32 &&
                    Math.abs(off.picture.height - size.height) < 1 / 32,
                    `${off.picture.width}x${off.picture.height}, the rule gives ${size.width}x${size.height}`);
                if (size.whole) {
                    assert.equal(off.view.hidden, true, 'a whole multiple is shown as it is');
                } else {
                    assert.equal(off.view.hidden, false, 'sharp scaling');
                    assert.deepEqual([off.view.width, off.view.height], [320 * size.upscale, 240 * size.upscale]);
                    assert.equal(off.view.rendering, 'auto', 'smoothed down');
                }
                assert.deepEqual(off.canvas, [320, 240]);
                assertOnScreen(off, 'captions off');
                await page.keyboard.press('KeyC');
                const on = await measure(page);
                assert.deepEqual(on.picture, off.picture, 'the captions take nothing from the picture');
                assertOnScreen(on, 'captions on');
                const { differing } = await canvasDifference(page, expected);
                assert.equal(differing, 0, 'the native picture on the canvas');
            } finally {
                await context.close();
            }
        });
    }

    await t.test('full screen: nine tenths of the shorter side or more', async () => {
        for (const w of [windows[2], windows[3], windows[5]]) {
            const page = await browser.newPage({ viewport: w.viewport });
            await page.goto(`${server.url}?start=${tick}&paused&captions&display-rate=${displayRate}`);
            await waitFor(page, `paused at ${tick}`, (n) => window.showStatus?.paused && window.showStatus.tick >= n, tick);
            await page.keyboard.press('KeyF');
            await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
            const m = await measure(page);
            const share = Math.max(m.picture.width / m.room[0], m.picture.height / m.room[1]);
            assert.ok(share >= 0.9, `${w.name}: ${m.picture.width}x${m.picture.height} in ${m.room}`);
            assertOnScreen(m, `${w.name}, full screen`);
            await page.close();
        }
    });

    await t.test('scale=N stands where it fits, and is capped where it does not', async () => {
        const cases = [
            { scale: 2, viewport: { width: 1280, height: 800 }, width: 640 },
            { scale: 4, viewport: { width: 1280, height: 800 }, width: 960 },
            { scale: 100, viewport: { width: 1280, height: 800 }, width: 960 },
            { scale: 100, viewport: { width: 390, height: 844 }, width: 320 },
        ];
        for (const c of cases) {
            const page = await browser.newPage({ viewport: c.viewport });
            await page.goto(
                `${server.url}?start=${tick}&paused&scale=${c.scale}&display-rate=${displayRate}`);
            await waitFor(page, `paused at ${tick}`, (n) => window.showStatus?.paused && window.showStatus.tick >= n, tick);
            const m = await measure(page);
            assert.deepEqual([m.picture.width, m.picture.height], [c.width, c.width * 3 / 4],
                `scale=${c.scale} in ${c.viewport.width}x${c.viewport.height}`);
            assertOnScreen(m, `scale=${c.scale}`);
            assert.equal(m.view.hidden, true);
            await page.close();
        }
    });
});
