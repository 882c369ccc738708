// Previews and chapters on the page, opened paused at tick 1,100 with the captions on at
// scale 3. The pointer on the timeline bar brings up, above the bar, the preview of the tick
// under it: its picture is the native program's picture of that tick reduced to 80x60 (each
// pixel the mean of a 4x4 block) at the page's scale, in a canvas of its own (the picture's
// canvas stays the show's picture); neither the bar, the strip nor the preview covers the
// caption's text. Off the bar the preview goes. The strip's chapter menu lists the native
// program's chapters, and choosing one seeks to its start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binaryDir, canvasDifference, launch, nativeLanding, nativePictures, serve, siteDir, waitFor }
    from './web_harness.mjs';

// scale=3 at one device pixel a CSS pixel: the picture is 960x720, the bar's track runs from
// 8 to 952, and a place on it is the tick that far along the 11,001 ticks of the Timeline.
const scale = 3, pictureWidth = 960, pictureHeight = 720;
const tickAtX = (x) => Math.min(11000, Math.floor(Math.min(Math.max(x - 8, 0), pictureWidth - 16) *
    11001 / (pictureWidth - 16)));

// The native chapters of the whole show, as --chapters lists them: [time, title].
function nativeChapters() {
    const file = join(mkdtempSync(join(tmpdir(), 'web-native-')), 'chapters.txt');
    execFileSync(join(binaryDir, 'show'), ['--data', join(binaryDir, 'content/data'),
        '--module', join(binaryDir, 'content/eek2.mod'), '--chapters', file]);
    return readFileSync(file, 'utf8').split('\n').filter((l) => l).map((l) => l.slice(l.indexOf(' ') + 1));
}

// A native picture reduced four times: each pixel the mean of a 4x4 block, halves rounded up.
function reduced(picture) {
    const out = Buffer.alloc(80 * 60 * 3);
    for (let y = 0; y < 60; y++)
        for (let x = 0; x < 80; x++)
            for (let c = 0; c < 3; c++) {
                let sum = 0;
                for (let dy = 0; dy < 4; dy++)
                    for (let dx = 0; dx < 4; dx++) sum += picture.rgb[((4 * y + dy) * 320 + 4 * x + dx) * 3 + c];
                out[(y * 80 + x) * 3 + c] = Math.floor((sum + 8) / 16);
            }
    return out;
}

const boxes = (page) => page.evaluate(() => {
    const box = (id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        return { shown: !e.hidden && r.height > 0, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const text = document.querySelector('#caption span');
    const r = text ? text.getBoundingClientRect() : { left: 0, top: 0, right: 0, bottom: 0 };
    return { bar: box('bar'), preview: box('preview'), strip: box('strip'), picture: box('picture'),
             caption: { shown: !!text, left: r.left, top: r.top, right: r.right, bottom: r.bottom },
             captionText: document.getElementById('caption').textContent };
});
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('previews over the bar and the chapter menu', async (t) => {
    const landing = nativeLanding();
    const startTick = landing(1100);
    const hoverX = 480, hoverTick = tickAtX(hoverX);
    const chapters = nativeChapters();
    const letterC = 3092; // the first run of scene 14, where the chapter "Letter C" starts
    const pictures = nativePictures([startTick, hoverTick, landing(letterC)]);
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    await page.goto(`${server.url}?start=1100&paused&captions&scale=${scale}`);
    await waitFor(page, `paused at tick ${startTick}`, (tick) => window.showStatus?.paused &&
        window.showStatus.tick >= tick, startTick);
    const origin = (await boxes(page)).picture;
    const at = (x, y) => [origin.left + x, origin.top + y];
    const captionBefore = (await boxes(page)).captionText;
    assert.ok(captionBefore.startsWith('Programming:'), `the caption of page 2, not '${captionBefore}'`);

    await t.test(`on the bar, the preview of tick ${hoverTick} is its native picture reduced`, async () => {
        await page.mouse.move(...at(hoverX, 300));
        await waitFor(page, 'the bar up on mouse movement', () => window.showStatus.bar);
        assert.equal(await page.evaluate(() => window.showStatus.preview), null, 'a preview off the bar');
        await page.mouse.move(...at(hoverX, pictureHeight - 10));
        await waitFor(page, 'a preview of the tick under the pointer', () => window.showStatus.previews.count >= 1);
        // The preview's picture lies one pixel in from its frame, 80x60 at the page's scale.
        const pixels = Buffer.from(await page.evaluate((s) => {
            const data = document.getElementById('preview').getContext('2d').getImageData(1, 1, 80 * s, 60 * s).data;
            let binary = '';
            for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
            return btoa(binary);
        }, scale), 'base64');
        const expected = reduced(pictures.get(hoverTick));
        let differing = 0;
        for (let y = 0; y < 60 * scale; y++)
            for (let x = 0; x < 80 * scale; x++)
                for (let c = 0; c < 3; c++)
                    differing += pixels[(y * 80 * scale + x) * 4 + c] !==
                        expected[(Math.floor(y / scale) * 80 + Math.floor(x / scale)) * 3 + c];
        assert.equal(differing, 0, 'components of the preview differ from the reduced native picture');
        const { differing: onPicture } = await canvasDifference(page, pictures.get(startTick));
        assert.equal(onPicture, 0, 'the picture canvas is not the bare picture of the paused tick');
    });

    await t.test('neither the bar, the strip nor the preview covers the caption', async () => {
        const b = await boxes(page);
        assert.ok(b.bar.shown && b.preview.shown && b.caption.shown, 'the bar, the preview and the caption are up');
        assert.equal(b.captionText, captionBefore);
        assert.ok(b.bar.bottom <= b.picture.bottom + 0.5 && b.preview.bottom <= b.strip.top + 0.5 &&
            b.preview.top >= b.picture.top - 0.5,
            `the preview stands above the strip, on the picture: ${JSON.stringify(b)}`);
        for (const part of ['bar', 'strip', 'preview'])
            assert.ok(!overlap(b[part], b.caption), `the ${part} covers the caption: ${JSON.stringify(b)}`);
    });

    await t.test('off the bar the preview goes', async () => {
        await page.mouse.move(...at(hoverX, 300));
        await waitFor(page, 'the preview gone', () => window.showStatus.preview === null);
        assert.ok(await page.evaluate(() => document.getElementById('preview').hidden));
    });

    await t.test(`the chapter menu lists the ${chapters.length} native chapters and seeks`, async () => {
        const listed = await page.evaluate(() => [...document.getElementById('chapters').options]
            .filter((o) => o.value !== '').map((o) => ({ tick: Number(o.value), text: o.textContent })));
        assert.deepEqual(listed.map((o) => o.text.slice(o.text.indexOf('  ') + 2)), chapters);
        const chosen = listed.find((o) => o.text.endsWith('  Letter C'));
        assert.equal(chosen?.tick, letterC);
        const count = await page.evaluate(() => window.showStatus.seeks.count);
        await page.selectOption('#chapters', String(letterC));
        await waitFor(page, 'the seek to the chapter', (n) => window.showStatus.seeks.count === n, count + 1);
        const status = await page.evaluate(() => window.showStatus);
        assert.equal(status.tick, landing(letterC));
        assert.ok(status.paused, 'paused stays paused');
        const { differing, where } = await canvasDifference(page, pictures.get(landing(letterC)));
        assert.equal(differing, 0, `the chapter's picture differs from the native one (first at ${where})`);
    });
});
