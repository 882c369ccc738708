// Seeking on the page, as in the native window: opened paused at tick 3000, the arrows, Page Up
// and Page Down, Home, comma and full stop each land on the tick their rule gives, the page
// reports that tick and its canvas holds exactly the native program's picture of it, still
// paused; comma then full stop gives back the same picture. The timeline bar comes up over the
// bottom eighth of the picture on seeking (never on the picture's own canvas, nor in a saved
// PNG) and hides 2 s after the last input; a click on it seeks to the place clicked, and so
// does the end of a drag. Playing, a seek plays on from the new moment, and a drag to the end
// holds the show until it is let go, when it ends, its status line at the last tick.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { canvasDifference, canvasPixels, displayRate, launch, nativeLanding, nativePictures, readPng, serve,
    siteDir, waitFor }
    from './web_harness.mjs';

// The show programs the interval timer (1,193,182 Hz) with divisor 19,274: ticks of the show
// per second, and the ticks a seek by so many seconds moves (rounded to the nearest).
const tickHz = 1193182 / 19274;
const ticksOf = (seconds) => Math.round(seconds * tickHz);

// The bar's track runs along the picture from 8 pixels in to 8 pixels before its right edge;
// a place on it is the tick that far along the 11,001 ticks of the Timeline.
const pictureWidth = 960, pictureHeight = 720; // scale=3, one device pixel a CSS pixel
const tickAtX = (x) => Math.min(11000, Math.floor((Math.min(Math.max(x - 8, 0), pictureWidth - 16)) *
    11001 / (pictureWidth - 16)));

// Each key's target from the tick the show stands at; the seek lands on the first tick at or
// after the target that the show draws (nativeLanding).
const start = 3000;
// Where runs of the Timeline start around these ticks (show/timeline.h's table).
const runStarts = [2586, 2990, 2996, 3085, 3092];
const steps = [
    { key: 'ArrowRight', what: 'right arrow: 5 s on', target: (t) => t + ticksOf(5) },
    { key: 'ArrowLeft', what: 'left arrow: 5 s back', target: (t) => t - ticksOf(5) },
    { key: 'ArrowLeft', what: 'left arrow again', target: (t) => t - ticksOf(5) },
    { key: 'PageDown', what: 'page down: the next run', target: (t) => runStarts.find((r) => r > t) },
    { key: 'PageDown', what: 'page down again', target: (t) => runStarts.find((r) => r > t) },
    { key: 'Period', what: 'full stop: a tick on', target: (t) => t + 1 },
    { key: 'Comma', what: 'comma: a tick back', target: (t) => t - 1 },
    { key: 'Period', what: 'full stop after comma', target: (t) => t + 1 },
    { key: 'ArrowUp', what: 'up arrow: 30 s on', target: (t) => t + ticksOf(30) },
    { key: 'ArrowDown', what: 'down arrow: 30 s back', target: (t) => t - ticksOf(30) },
    { key: 'PageUp', what: 'page up: the start of the run', target: (t) => runStarts.findLast((r) => r < t) },
    // Tick 0 passes before the show loop draws its first picture after a seek, which is tick
    // 1's (in the native window too).
    { key: 'Home', what: 'home: the start', target: () => 1 },
    { key: 'ArrowRight', what: 'right arrow from the start', target: (t) => t + ticksOf(5) },
];
const clickX = 480, dragFromX = 100, dragToX = 800;

const barBox = (page) => page.evaluate(() => {
    const bar = document.getElementById('bar');
    const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
    return { shown: !bar.hidden && bar.getBoundingClientRect().height > 0, bar: box(bar),
             picture: box(document.getElementById('picture')), statusBar: window.showStatus.bar };
});

// Presses the key and waits for its seek to land; returns the page's status then.
async function seekWith(page, act) {
    const count = await page.evaluate(() => window.showStatus.seeks.count);
    await act();
    await waitFor(page, `seek ${count + 1}`, (n) => window.showStatus.seeks.count === n, count + 1);
    return page.evaluate(() => window.showStatus);
}

test('seeking on the paused page lands on the native picture of its tick', async (t) => {
    const landing = nativeLanding();
    let from = landing(start);
    for (const step of steps) from = step.tick = landing(step.target(from));
    const clickTick = landing(tickAtX(clickX)), dragTick = landing(tickAtX(dragToX));
    const expected = nativePictures([...steps.map((s) => s.tick), clickTick, dragTick]);
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true });
    await page.goto(`${server.url}?start=${start}&paused&scale=3&display-rate=${displayRate}`);
    await waitFor(page, `paused at tick ${start}`, (tick) => window.showStatus?.paused &&
        window.showStatus.tick >= tick, start);
    assert.equal(await page.evaluate(() => window.showStatus.tick), landing(start));

    for (const step of steps) {
        await t.test(`${step.what}: tick ${step.tick}`, async () => {
            const status = await seekWith(page, () => page.keyboard.press(step.key));
            assert.equal(status.tick, step.tick, 'the tick the page reports');
            assert.equal(status.paused, true, 'still paused');
            // Every keyframe is built on the page: none of its seeks needed a lost one.
            assert.equal(status.keyframes, '', 'no keyframe lost');
            const { differing, where } = await canvasDifference(page, expected.get(step.tick));
            assert.equal(differing, 0, `${differing} pixels differ from the native picture, the first at ${where}`);
        });
    }

    await t.test('the clock stands after the seeks', async () => {
        const tick = await page.evaluate(() => window.showStatus.tick);
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.showStatus.tick), tick);
    });

    await t.test('comma then full stop gives back the same picture', async () => {
        await seekWith(page, () => page.keyboard.press('Comma'));
        const before = await canvasPixels(page);
        await seekWith(page, () => page.keyboard.press('Period'));
        const after = await canvasPixels(page);
        assert.equal(Buffer.compare(after, before), 0, 'the pictures differ');
    });

    await t.test('the bar is up over the bottom eighth of the picture after a seek, and not in it', async () => {
        const status = await seekWith(page, () => page.keyboard.press('ArrowRight'));
        const box = await barBox(page);
        assert.ok(box.shown && box.statusBar, 'the bar is shown');
        assert.deepEqual([box.picture.width, box.picture.height], [pictureWidth, pictureHeight]);
        assert.equal(box.bar.left, box.picture.left);
        assert.equal(box.bar.width, box.picture.width);
        assert.equal(box.bar.top + box.bar.height, box.picture.top + box.picture.height, 'at the bottom');
        assert.ok(box.bar.height > 0 && box.bar.height <= box.picture.height / 8,
            `${box.bar.height} rows of ${box.picture.height}`);
        const lit = await page.evaluate(() => {
            const bar = document.getElementById('bar');
            const data = bar.getContext('2d').getImageData(0, 0, bar.width, bar.height).data;
            let n = 0;
            for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
            return n;
        });
        assert.ok(lit > 0, 'the bar has something drawn');
        const native = nativePictures([status.tick]).get(status.tick);
        const { differing } = await canvasDifference(page, native);
        assert.equal(differing, 0, 'the picture canvas holds the show\'s picture alone');
        const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('KeyS')]);
        const saved = readPng(readFileSync(await download.path()));
        assert.equal(Buffer.compare(saved.rgb, native.rgb), 0, 'the saved PNG is the show\'s picture alone');
    });

    await t.test('the bar hides 2 s after the last input, also while paused', async () => {
        // Each time the bar is hidden from the key on. The bar of the seeks before may hide
        // once more before the key is taken (on a busy page that can be after the key): the
        // seek brings it up again, and the hide that leaves it hidden is the one that counts.
        const keyAt = await page.evaluate(() => {
            window.barHides = [];
            new MutationObserver(() => {
                if (document.getElementById('bar').hidden) window.barHides.push(performance.now());
            }).observe(document.getElementById('bar'), { attributes: true, attributeFilter: ['hidden'] });
            return performance.now();
        });
        await seekWith(page, () => page.keyboard.press('ArrowLeft'));
        await waitFor(page, 'the bar hidden', () => window.barHides.length > 0 &&
            document.getElementById('bar').hidden && !window.showStatus.bar);
        const hiddenAt = await page.evaluate(() => window.barHides[window.barHides.length - 1]);
        assert.ok(hiddenAt - keyAt >= 2000, `hidden ${(hiddenAt - keyAt).toFixed(0)} ms after the key`);
        const status = await page.evaluate(() => window.showStatus);
        assert.equal(status.paused, true);
        assert.equal(status.bar, false);
        const { differing } = await canvasDifference(page, nativePictures([status.tick]).get(status.tick));
        assert.equal(differing, 0);
    });

    const picture = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { left: r.left, top: r.top };
    });
    const at = (x, y) => [picture.left + x + 0.5, picture.top + y + 0.5];

    await t.test('a click on the bar seeks to the place clicked', async () => {
        await page.mouse.move(...at(clickX, pictureHeight - 200));
        await waitFor(page, 'the bar up on mouse movement', () => window.showStatus.bar);
        const status = await seekWith(page, () => page.mouse.click(...at(clickX, pictureHeight - 10)));
        assert.equal(status.tick, clickTick);
        assert.equal(status.paused, true);
        const { differing, where } = await canvasDifference(page, expected.get(clickTick));
        assert.equal(differing, 0, `${differing} pixels differ, the first at ${where}`);
    });

    await t.test('a click above the bar does not seek', async () => {
        const count = await page.evaluate(() => window.showStatus.seeks.count);
        await page.mouse.click(...at(clickX + 50, pictureHeight - 60));
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.showStatus.seeks.count), count);
    });

    await t.test('a drag along the bar seeks on to where it ends, at any height', async () => {
        await page.mouse.move(...at(dragFromX, pictureHeight - 10));
        await page.mouse.down();
        await page.mouse.move(...at((dragFromX + dragToX) / 2, pictureHeight - 10), { steps: 4 });
        await page.mouse.move(...at(dragToX, pictureHeight - 300), { steps: 4 });
        await page.mouse.up();
        await waitFor(page, `the drag's end, tick ${dragTick}`, (tick) => window.showStatus.tick === tick &&
            window.showStatus.paused, dragTick);
        // A seek asked for while one runs replaces it: the last one lands last.
        await page.waitForTimeout(300);
        const status = await page.evaluate(() => window.showStatus);
        assert.equal(status.tick, dragTick);
        const { differing } = await canvasDifference(page, expected.get(dragTick));
        assert.equal(differing, 0);
    });

    await t.test('playing, a seek plays on from the new moment', async () => {
        await page.keyboard.press('Space');
        await waitFor(page, 'playing', () => !window.showStatus.paused);
        const before = await page.evaluate(() => window.showStatus.tick);
        const status = await seekWith(page, () => page.keyboard.press('ArrowDown'));
        assert.equal(status.paused, false);
        assert.ok(status.tick < before, `at tick ${status.tick} after the seek back from ${before}`);
        await waitFor(page, 'the show playing on', (tick) => window.showStatus.tick > tick, status.tick);
    });

    await t.test('playing, a drag to the end holds the show until it is let go; then it ends', async () => {
        await page.mouse.move(...at(dragFromX, pictureHeight - 200));
        await waitFor(page, 'the bar up', () => window.showStatus.bar);
        await page.mouse.move(...at(dragFromX, pictureHeight - 10));
        await page.mouse.down();
        await page.mouse.move(...at(pictureWidth - 1, pictureHeight - 10), { steps: 4 });
        await waitFor(page, 'at the last ticks, held', () => window.showStatus.tick >= 10990 && window.showStatus.paused);
        await page.waitForTimeout(1000);
        assert.equal(await page.evaluate(() => window.showStatus.ended), false, 'not ended under the pointer');
        await page.mouse.up();
        await waitFor(page, 'the end', () => window.showStatus.ended);
        // The status line says where the show ended: at its last ticks, 2:57 in.
        const line = await page.textContent('#status');
        assert.match(line, /^2:57\.\d {3}tick (1099\d|11000) {3}scene \d+ {3}ended$/, line);
    });
});
