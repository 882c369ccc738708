// The page opened paused at a tick has on its canvas exactly the picture the native program
// writes for that tick with --frames, for one moment of each kind of scene.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { canvasDifference, displayRate, launch, nativePictures, serve, siteDir, waitFor } from './web_harness.mjs';

// At the tests' display clock (see web_harness.mjs), and the ribbon's trail, which fades once
// a drawn frame, at the registers' rate too.
const cases = [
    { what: 'a half-resolution animation (scene 20)', tick: 7300, scale: 2 },
    { what: 'a smoothed animation (scene 22)', tick: 5442 },
    { what: 'a text page over a picture (scene 2)', tick: 741 },
    { what: 'an object scene (scene 14)', tick: 3200 },
    { what: "a ribbon's trail (scene 28)", tick: 3750 },
    { what: "a ribbon's trail (scene 28) at the registers' rate", tick: 3750, rate: 'vga' },
].map((c) => ({ rate: displayRate, ...c }));

test('the paused page shows exactly the native picture of its start tick', async (t) => {
    const rates = [...new Set(cases.map((c) => c.rate))];
    const native = new Map(rates.map((rate) => [rate,
        nativePictures(cases.filter((c) => c.rate === rate).map((c) => c.tick), rate)]));
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const c of cases) {
        await t.test(`${c.what}, tick ${c.tick}, display clock ${c.rate}`, async () => {
            const expected = native.get(c.rate).get(c.tick);
            assert.equal(expected.width, 320);
            assert.equal(expected.height, 240);
            const page = await browser.newPage();
            try {
                await page.goto(`${server.url}?start=${c.tick}&paused&display-rate=${c.rate}` +
                    (c.scale ? `&scale=${c.scale}` : ''));
                await waitFor(page, `paused at tick ${c.tick}`,
                    (tick) => window.showStatus?.paused && window.showStatus.tick >= tick, c.tick);
                const status = await page.evaluate(() => window.showStatus);
                assert.equal(status.tick, c.tick, 'the paused tick');
                const look = await page.evaluate(() => {
                    const canvas = document.getElementById('picture');
                    const box = canvas.getBoundingClientRect();
                    return { width: box.width, height: box.height,
                             rendering: getComputedStyle(canvas).imageRendering };
                });
                assert.equal(look.rendering, 'pixelated');
                if (c.scale) assert.deepEqual([look.width, look.height], [320 * c.scale, 240 * c.scale]);
                else assert.ok(look.width % 320 === 0 && look.height === look.width * 3 / 4,
                    `${look.width}x${look.height} is a whole multiple of 320x240`);
                const { differing, where } = await canvasDifference(page, expected);
                assert.equal(differing, 0, `${differing} pixels differ, the first at ${where}`);
            } finally {
                await page.close();
            }
        });
    }
});
