// Captions on the page: with `captions` in the URL, the English caption of the text page on
// screen stands over the picture's lower part, or beside it where the window is wide, as text
// a screen reader reads (a polite live region), with the page's line breaks; at a moment with
// no text page there is none; the strip's captions button and the C key take it away and bring
// it back, and the picture keeps its size and place; without the parameter the page opens with
// none. The picture's canvas stays the native picture throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { canvasDifference, displayRate, launch, nativeLanding, nativePictures, serve, showControls,
    siteDir, sourceDir, waitFor } from './web_harness.mjs';

// The captions file as its head describes it: "= page N" starts page N's caption, '#' lines
// are skipped, blank lines within a caption are a gap (one empty line), those round it do not
// count.
function captionsOf(file) {
    const pages = new Map();
    let lines = null;
    for (const line of file.split('\n')) {
        if (line.startsWith('#')) continue;
        const start = /^= page (\d+)$/.exec(line);
        if (start) pages.set(Number(start[1]), lines = []);
        else if (lines) lines.push(line.trimEnd());
    }
    const texts = new Map();
    for (const [page, all] of pages) {
        const kept = [];
        for (const line of all)
            if (line !== '' || (kept.length && kept[kept.length - 1] !== '')) kept.push(line);
        while (kept.length && kept[kept.length - 1] === '') kept.pop();
        texts.set(page, kept.join('\n'));
    }
    return texts;
}
const captions = captionsOf(readFileSync(join(sourceDir, 'src/captions/captions_en.txt'), 'utf8'));

// Tick 1,100 is in the Timeline's run of scene 4 (ticks 1,049 to 1,253), which shows text page
// 2, the one that names the show's makers; 30 s (1,857 ticks) later, the show is in scene 23
// (ticks 2,586 to 2,989), an animation with no text page.
const tickHz = 1193182 / 19274;
const pageShown = 2;

// The switch goes through the show's module, which takes it at its next look at the input.
const switched = (page, on) => waitFor(page, `the captions ${on ? 'on' : 'off'}`, (want) =>
    (document.getElementById('captions').getAttribute('aria-pressed') === 'true') === want &&
    (want || document.getElementById('caption').textContent === ''), on);
const shown = (page) => page.evaluate(() => {
    const caption = document.getElementById('caption');
    const text = caption.firstElementChild?.getBoundingClientRect() ?? { left: 0, top: 0, right: 0, bottom: 0 };
    const p = document.getElementById('picture').getBoundingClientRect();
    return { text: caption.textContent, rendered: caption.innerText, live: caption.getAttribute('aria-live'),
             lang: caption.getAttribute('lang'), box: { left: text.left, top: text.top, right: text.right, bottom: text.bottom },
             picture: { left: p.left, top: p.top, right: p.right, bottom: p.bottom },
             viewport: [innerWidth, innerHeight], status: window.showStatus.caption,
             switchOn: document.getElementById('captions').getAttribute('aria-pressed') === 'true' };
});

// Over the picture's lower half, or beside it at its right; never under it, and on the screen.
function assertPlaced(s, where) {
    const { box, picture, viewport } = s;
    assert.ok(box.bottom > box.top, 'the caption has a height');
    assert.ok(box.left >= 0 && box.top >= 0 && box.right <= viewport[0] && box.bottom <= viewport[1],
        `on the screen: ${JSON.stringify(box)}`);
    if (where === 'beside') {
        assert.ok(box.left >= picture.right && box.top >= picture.top && box.bottom <= picture.bottom,
            `beside the picture: ${JSON.stringify(s)}`);
    } else {
        assert.ok(box.left >= picture.left && box.right <= picture.right && box.bottom <= picture.bottom &&
            box.top >= (picture.top + picture.bottom) / 2, `over the picture's lower half: ${JSON.stringify(s)}`);
    }
}

async function seekWith(page, key) {
    const count = await page.evaluate(() => window.showStatus.seeks.count);
    await page.keyboard.press(key);
    await waitFor(page, `seek ${count + 1}`, (n) => window.showStatus.seeks.count === n, count + 1);
}

test('the caption of the page on screen stands with the picture', async (t) => {
    // A seek lands on the first tick at or after its target that the show draws.
    const landing = nativeLanding();
    const thirty = Math.round(30 * tickHz);
    const pageTick = landing(1100), noPageTick = landing(pageTick + thirty);
    const backTick = landing(noPageTick - thirty);
    const pictures = nativePictures([pageTick, noPageTick, backTick]);
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const expected = captions.get(pageShown);
    assert.ok(expected && expected.includes('\n'), `page ${pageShown} has a caption of several lines`);

    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    await page.goto(`${server.url}?start=1100&paused&captions&scale=2&display-rate=${displayRate}`);
    await waitFor(page, `paused at tick ${pageTick}`, (tick) => window.showStatus?.paused &&
        window.showStatus.tick >= tick, pageTick);

    await t.test(`opened at tick 1100 (${pageTick}), page ${pageShown}'s caption, line by line`, async () => {
        assert.equal(await page.evaluate(() => window.showStatus.tick), pageTick);
        const s = await shown(page);
        assert.equal(s.switchOn, true, 'the switch is on');
        assert.equal(s.text, expected);
        assert.equal(s.rendered, expected, 'the line breaks as the page shows them');
        assert.equal(s.status, expected, 'showStatus.caption');
        assert.equal(s.live, 'polite');
        assert.equal(s.lang, 'en');
        assertPlaced(s, 'beside'); // 640x480 in a window 1280 wide

        const { differing } = await canvasDifference(page, pictures.get(pageTick));
        assert.equal(differing, 0, 'the picture is the native one');
    });

    await t.test(`at tick ${noPageTick}, with no text page, none`, async () => {
        await seekWith(page, 'ArrowUp');
        assert.equal(await page.evaluate(() => window.showStatus.tick), noPageTick);
        const s = await shown(page);
        assert.equal(s.text, '');
        assert.equal(s.status, '');
        const { differing } = await canvasDifference(page, pictures.get(noPageTick));
        assert.equal(differing, 0);
    });

    await t.test('back on the page, the caption again', async () => {
        await seekWith(page, 'ArrowDown');
        assert.equal(await page.evaluate(() => window.showStatus.tick), backTick);
        assert.equal((await shown(page)).text, expected);
    });

    await t.test('the captions button takes it away and brings it back; the picture stays', async () => {
        const before = await shown(page);
        await showControls(page);
        await page.click('#captions');
        await switched(page, false);
        let s = await shown(page);
        assert.equal(s.switchOn, false);
        assert.equal(s.text, '');
        assert.equal(s.status, '');
        assert.deepEqual([s.picture.right - s.picture.left, s.picture.bottom - s.picture.top],
            [before.picture.right - before.picture.left, before.picture.bottom - before.picture.top]);
        await showControls(page);
        await page.click('#captions');
        await switched(page, true);
        s = await shown(page);
        assert.equal(s.switchOn, true);
        assert.equal(s.text, expected);
        assert.deepEqual(s.picture, before.picture);
        const { differing } = await canvasDifference(page, pictures.get(backTick));
        assert.equal(differing, 0, 'the picture is the native one');
    });

    await t.test('and so does the C key', async () => {
        await page.keyboard.press('KeyC');
        await switched(page, false);
        assert.equal((await shown(page)).text, '');
        await page.keyboard.press('KeyC');
        await switched(page, true);
        assert.equal((await shown(page)).text, expected);
        assert.equal(await page.evaluate(() => window.showStatus.paused), true, 'still paused');
    });
    await page.close();

    await t.test('without the parameter, no caption', async () => {
        const plain = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
        await plain.goto(`${server.url}?start=1100&paused&scale=2&display-rate=${displayRate}`);
        await waitFor(plain, `paused at tick ${pageTick}`, (tick) => window.showStatus?.paused &&
            window.showStatus.tick >= tick, pageTick);
        const s = await shown(plain);
        assert.equal(s.switchOn, false);
        assert.equal(s.text, '');
        await showControls(plain);
        await plain.click('#captions');
        await switched(plain, true);
        assert.equal((await shown(plain)).text, expected, 'the button turns them on');
        await plain.close();
    });

    await t.test('in a narrow window, over the picture\'s lower part', async () => {
        const narrow = await browser.newPage({ viewport: { width: 800, height: 700 } });
        await narrow.goto(`${server.url}?start=1100&paused&captions`);
        await waitFor(narrow, `paused at tick ${pageTick}`, (tick) => window.showStatus?.paused &&
            window.showStatus.tick >= tick, pageTick);
        const s = await shown(narrow);
        assert.equal(s.text, expected);
        assertPlaced(s, 'over');
        await narrow.close();
    });
});
