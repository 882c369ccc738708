// The viewer's binding table on the page: the table comes from the show's module (the same one
// the native window uses), and every key of it does what its action says, each with its
// message over the picture; the wheel sets the volume; a pause keeps its sign in the corner; the
// settings are kept for the next visit. Figures: the time from a key to its message on screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { displayRate, launch, serve, siteDir, waitFor } from './web_harness.mjs';

const tickHz = 1193182 / 19274;
const status = (page) => page.evaluate(() => window.showStatus);
const seeks = async (page) => (await status(page)).seeks.count;

// What each action does, as the page shows it: `check(before, after, binding)` on showStatus and
// the page's own state, once the action has taken effect (`done`, waited for).
const effects = {
    'toggle-pause': { done: (b, a) => a.paused !== b.paused },
    'seek-by': { done: (b, a) => a.seeks.count > b.seeks.count,
        check: (b, a, x) => assert.ok(Math.abs(a.tick - Math.max(0, b.tick + x.amount * tickHz)) < 20,
            `${x.input}: ${b.tick} -> ${a.tick}`) },
    'seek-to-run': { done: (b, a) => a.seeks.count > b.seeks.count,
        check: (b, a, x) => assert.ok(Math.sign(a.tick - b.tick) === Math.sign(x.amount), `${x.input}: ${b.tick} -> ${a.tick}`) },
    'seek-to-start': { done: (b, a) => a.seeks.count > b.seeks.count,
        check: (b, a) => assert.ok(a.tick < 5, `to tick ${a.tick}`) },
    'step-by': { done: (b, a) => a.seeks.count > b.seeks.count && a.paused,
        check: (b, a, x) => assert.ok(Math.sign(a.tick - b.tick) === Math.sign(x.amount) && Math.abs(a.tick - b.tick) <= 2,
            `${x.input}: ${b.tick} -> ${a.tick}`) },
    'toggle-mute': { done: (b, a) => a.muted !== b.muted, message: (a) => (a.muted ? 'Muted' : /^Volume \d+%$/) },
    'volume-by': { done: (b, a) => a.volume !== b.volume,
        check: (b, a, x) => assert.equal(Math.round(a.volume * 100), Math.round(b.volume * 100) + x.amount, x.input),
        message: (a) => `Volume ${Math.round(a.volume * 100)}%` },
    'toggle-captions': { done: (b, a) => a.captionsOn !== b.captionsOn,
        message: (a) => (a.captionsOn ? 'Captions on' : 'Captions off') },
    'toggle-full-screen': { done: (b, a) => a.full !== b.full },
    screenshot: { done: (b, a) => /^Screenshot saved: show-tick-\d{5}\.png$/.test(a.message) && a.downloads > b.downloads },
    'toggle-info': { done: (b, a) => (a.info === '') !== (b.info === ''),
        check: (b, a) => assert.match(a.info || b.info, /^\d:\d\d\.\d {2}tick \d+ {2}scene \d+ {2}display /) },
};

// The page's state the checks read, with the full screen, the captions' switch and downloads.
const state = (page) => page.evaluate(() => ({ ...window.showStatus,
    full: document.fullscreenElement?.id === 'stage',
    captionsOn: document.getElementById('captions').getAttribute('aria-pressed') === 'true',
    downloads: window.downloadsSeen ?? 0 }));

test('every binding of the show\'s table does its action on the page, with its message', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    const page = await context.newPage();
    page.on('download', () => page.evaluate(() => { window.downloadsSeen = (window.downloadsSeen ?? 0) + 1; }));
    await page.goto(`${server.url}?start=3000&display-rate=${displayRate}`);
    await waitFor(page, 'the start prompt', () => window.showStatus?.ready);
    const table = await page.evaluate(() => window.showStatus.bindings);
    assert.ok(table.length >= 30, `the table from the show's module has ${table.length} rows`);
    assert.ok(table.some((b) => b.input === 'KeyK' && b.action === 'toggle-pause'));
    const help = await page.textContent('#help-keys');
    assert.match(help, /Escape: leave full screen; otherwise end the show/, 'the help is the table\'s');
    await page.click('#prompt');
    await waitFor(page, 'playing', () => window.showStatus.tick > 3000 && window.showStatus.running);
    // Key to message: the page notes when each message went on screen.
    await page.evaluate(() => {
        window.messageTimes = [];
        new MutationObserver(() => window.messageTimes.push([performance.now(),
            document.getElementById('osd-message').textContent])).observe(
            document.getElementById('osd-message'), { childList: true, characterData: true, subtree: true });
        window.keyTimes = [];
        window.addEventListener('keydown', () => window.keyTimes.push(performance.now()), true);
    });

    // Paused, so that each seek lands where it was asked; the pause keys come last.
    await page.keyboard.press('Space');
    await waitFor(page, 'paused', () => window.showStatus.paused);
    const keys = table.filter((b) => !/^(Wheel|DoubleClick)/.test(b.input) && !['escape', 'quit'].includes(b.action));
    keys.sort((x, y) => (x.action === 'toggle-pause') - (y.action === 'toggle-pause'));
    for (const b of keys) {
        await t.test(`${b.input}: ${b.action} ${b.amount || ''}`, async () => {
            const effect = effects[b.action];
            assert.ok(effect, `a check for ${b.action}`);
            // Back into the show before a move backwards, so that it can move.
            if (/^(seek|step)/.test(b.action) && b.amount < 0 && (await status(page)).tick < 500) {
                const n = await seeks(page);
                await page.keyboard.press('ArrowUp');
                await waitFor(page, '30 s on', (c) => window.showStatus.seeks.count > c, n);
            }
            const before = await state(page);
            await page.keyboard.press(b.input);
            const deadline = Date.now() + 60000;
            let after = await state(page);
            while (!effect.done(before, after)) {
                assert.ok(Date.now() < deadline, `${b.input}: nothing happened in 60 s`);
                await page.waitForTimeout(20);
                after = await state(page);
            }
            effect.check?.(before, after, b);
            if (effect.message) {
                const want = effect.message(after);
                await waitFor(page, `the message of ${b.input}`, (w) => (w.source
                    ? new RegExp(w.source).test(window.showStatus.message) : window.showStatus.message === w),
                    want instanceof RegExp ? { source: want.source } : want);
            }
            // Full screen goes back, for the next keys' room.
            if (after.full) {
                await page.evaluate(() => document.exitFullscreen());
                await waitFor(page, 'a window again', () => !document.fullscreenElement);
            }
        });
    }

    await t.test('the wheel over the picture turns the volume by 5%', async () => {
        const box = await page.evaluate(() => {
            const r = document.getElementById('picture').getBoundingClientRect();
            return { x: r.left + r.width / 2, y: r.top + r.height / 3 };
        });
        await page.mouse.move(box.x, box.y);
        const before = (await status(page)).volume;
        await page.mouse.wheel(0, 100);
        await waitFor(page, 'quieter', (v) => window.showStatus.volume < v, before);
        assert.equal(Math.round((await status(page)).volume * 100), Math.round(before * 100) - 5);
    });

    await t.test('a pause keeps its sign in the corner; playing takes it away', async () => {
        if ((await status(page)).paused) {
            await page.keyboard.press('Space');
            await waitFor(page, 'playing', () => !window.showStatus.paused);
        }
        await page.keyboard.press('Space');
        await waitFor(page, 'paused with its sign', () => window.showStatus.paused && window.showStatus.pausedSign);
        await waitFor(page, 'the bar hidden, the sign still up',
            () => !window.showStatus.bar && !document.getElementById('paused-sign').hidden);
        const sign = await page.evaluate(() => {
            const s = document.getElementById('paused-sign').getBoundingClientRect();
            const p = document.getElementById('picture').getBoundingClientRect();
            return { right: p.right - s.right, top: s.top - p.top, width: s.width };
        });
        assert.ok(sign.right >= 0 && sign.right < 20 && sign.top >= 0 && sign.top < 20 && sign.width < 120,
            `the sign in the top right corner: ${JSON.stringify(sign)}`);
        await page.keyboard.press('Space');
        await waitFor(page, 'playing, no sign', () => !window.showStatus.paused && !window.showStatus.pausedSign);
    });

    await t.test('key to message on screen (figure)', async () => {
        const { keyTimes, messageTimes } = await page.evaluate(() => ({ keyTimes: window.keyTimes,
            messageTimes: window.messageTimes }));
        const delays = [];
        for (const k of keyTimes) {
            const shown = messageTimes.find(([at, text]) => at >= k && text);
            if (shown && shown[0] - k < 1000) delays.push(shown[0] - k);
        }
        assert.ok(delays.length >= 10, `${delays.length} messages timed`);
        delays.sort((a, b) => a - b);
        console.log(`figure: key to message on the page: ${delays.length} messages, median ` +
            `${delays[delays.length >> 1].toFixed(1)} ms, slowest ${delays[delays.length - 1].toFixed(1)} ms`);
    });

    await t.test('the settings are kept for the next visit, and volume= wins', async () => {
        const kept = await status(page);
        for (const [query, volume] of [['', Math.round(kept.volume * 100)], ['volume=40', 40]]) {
            const next = await context.newPage();
            await next.goto(`${server.url}?start=10300&paused&display-rate=${displayRate}&${query}`);
            await waitFor(next, 'paused at the start', () => window.showStatus.running && window.showStatus.paused);
            await waitFor(next, `the volume at ${volume}%`, (v) => Math.round(window.showStatus.volume * 100) === v, volume);
            assert.equal((await status(next)).muted, kept.muted);
            await next.close();
        }
    });

    await t.test('Escape in full screen leaves it; Q ends the show', async () => {
        await page.keyboard.press('KeyF');
        await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
        await page.keyboard.press('Escape');
        await waitFor(page, 'a window again', () => document.fullscreenElement === null);
        assert.equal((await status(page)).ended, false);
        await page.keyboard.press('KeyQ');
        await waitFor(page, 'the end', () => window.showStatus.ended);
        assert.equal((await status(page)).exitCode, 0);
    });
});

// The caption of tick 1,100 (the page that names the show's makers), paused, with captions on:
// beside the picture where a column fits, under it where lines fit, over it only where neither
// does; the glyphs at least 2.5% of the picture's height and never under 14 px.
const captionCases = [
    { name: 'phone upright 390x844', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
        isMobile: true, hasTouch: true, place: 'below' },
    { name: 'phone on its side 844x390', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
        isMobile: true, hasTouch: true, place: 'beside' },
    { name: 'desktop 1280x800', viewport: { width: 1280, height: 800 }, place: 'beside' },
    { name: 'desktop 1920x1080', viewport: { width: 1920, height: 1080 }, place: 'beside' },
    { name: 'a window just the picture\'s shape, 800x600', viewport: { width: 800, height: 600 }, place: 'over' },
    { name: 'a 1280x1024 screen', viewport: { width: 1280, height: 1024 }, place: 'over' },
];

test('captions stand clear of the picture where there is room, at a size that follows it', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const c of captionCases) {
        await t.test(c.name, async () => {
            const { name, place, ...device } = c;
            const context = await browser.newContext(device);
            const page = await context.newPage();
            await page.goto(`${server.url}?start=1100&paused&captions&display-rate=${displayRate}`);
            await waitFor(page, 'paused with a caption', () => window.showStatus?.paused && window.showStatus.caption);
            const s = await page.evaluate(() => {
                const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
                const caption = document.getElementById('caption');
                return { text: box(caption.firstElementChild), picture: box(document.getElementById('screen')),
                    font: parseFloat(getComputedStyle(caption).fontSize), place: window.showStatus.layout.captionPlace };
            });
            const overlaps = s.text.left < s.picture.right && s.text.right > s.picture.left &&
                s.text.top < s.picture.bottom && s.text.bottom > s.picture.top;
            const pictureHeight = s.picture.bottom - s.picture.top;
            console.log(`figure: ${name}: captions ${s.place}, ${s.font} px glyphs, ` +
                `${(100 * s.font / pictureHeight).toFixed(1)}% of the ${pictureHeight}-px picture`);
            assert.equal(s.place, place);
            assert.equal(overlaps, place === 'over', `the caption ${JSON.stringify(s.text)}, the picture ${JSON.stringify(s.picture)}`);
            assert.ok(s.font >= 14 && s.font >= 0.025 * pictureHeight - 0.5, `${s.font} px glyphs`);
            assert.ok(s.text.left >= 0 && s.text.top >= 0 && s.text.right <= c.viewport.width + 0.5 &&
                s.text.bottom <= c.viewport.height + 0.5, 'on the screen');
            await context.close();
        });
    }
});
