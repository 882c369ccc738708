// The page as an app: it loads without a missing file (the icon drawn from the show's picture,
// the manifest and its icons of the sizes they name), counts its loading in bytes up to the
// build's sizes, answers the Media Session's actions (play, pause, seek back and on, seek to,
// the previous and the next run), keeps the position in the URL when paused, so that a reload
// resumes there, and after a first visit plays with the network gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { displayRate, launch, nativeLanding, readPng, serve, siteDir, waitFor } from './web_harness.mjs';

const tickHz = 1193182 / 19274;
const ticksOf = (seconds) => Math.round(seconds * tickHz);

// Keeps the page's Media Session handlers where the test can call them, as a headset would.
const keepHandlers = () => {
    window.mediaHandlers = {};
    const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (action, handler) => {
        window.mediaHandlers[action] = handler;
        set(action, handler);
    };
};

test('the page as an app', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(keepHandlers);
    const page = await context.newPage();
    const failed = [];
    page.on('response', (r) => { if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`); });
    await page.goto(`${server.url}?start=3000&display-rate=${displayRate}`);
    await waitFor(page, 'the start prompt', () => window.showStatus?.ready);

    await t.test('every file is there: the icon, the manifest and its icons', async () => {
        const site = JSON.parse(readFileSync(join(siteDir, 'site.json'), 'utf8'));
        const icon = await page.getAttribute('link[rel=icon]', 'href');
        assert.ok(site.sizes[icon], `the icon ${icon} is the build's`);
        const manifest = JSON.parse(readFileSync(join(siteDir, await page.getAttribute('link[rel=manifest]', 'href')), 'utf8'));
        assert.equal(manifest.display, 'fullscreen');
        for (const { src, sizes } of manifest.icons) {
            const png = readPng(readFileSync(join(siteDir, src)));
            assert.equal(`${png.width}x${png.height}`, sizes, src);
        }
        assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
        await page.waitForLoadState('networkidle');
        assert.deepEqual(failed, [], 'nothing the page asked for is missing');
    });

    await t.test('loading is counted in bytes, up to the build\'s sizes', async () => {
        const site = JSON.parse(readFileSync(join(siteDir, 'site.json'), 'utf8'));
        const total = ['show-web.wasm', 'content/data', 'content/eek2.mod'].reduce((n, f) => n + site.sizes[f], 0);
        const mb = (total / 1e6).toFixed(1);
        assert.equal(await page.evaluate(() => window.showStatus.loading), `Loading... ${mb} of ${mb} MB`);
    });

    await page.click('#prompt');
    await waitFor(page, 'playing', () => window.showStatus.tick > 3010 && !window.showStatus.paused);
    const call = (action, details = {}) => page.evaluate(([a, d]) => window.mediaHandlers[a]({ action: a, ...d }),
        [action, details]);
    const seekCount = () => page.evaluate(() => window.showStatus.seeks.count);

    await t.test('the Media Session: title and artwork, pause and play', async () => {
        const session = await page.evaluate(() => ({ title: navigator.mediaSession.metadata.title,
            artwork: navigator.mediaSession.metadata.artwork.map((a) => a.sizes),
            actions: Object.keys(window.mediaHandlers).sort() }));
        assert.equal(session.title, 'show');
        assert.deepEqual(session.artwork, ['192x192', '512x512']);
        assert.deepEqual(session.actions, ['nexttrack', 'pause', 'play', 'previoustrack', 'seekbackward',
            'seekforward', 'seekto']);
        await call('pause');
        await waitFor(page, 'paused', () => window.showStatus.paused &&
            navigator.mediaSession.playbackState === 'paused');
        await call('pause');
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => window.showStatus.paused), true, 'pause twice stays paused');
    });

    await t.test('the Media Session: seeks, paused', async () => {
        const landing = nativeLanding();
        const steps = [
            ['seekforward', {}, (from) => from + ticksOf(5)],
            ['seekbackward', { seekOffset: 10 }, (from) => from - ticksOf(10)],
        ];
        for (const [action, details, target] of steps) {
            const before = await page.evaluate(() => window.showStatus);
            await call(action, details);
            await waitFor(page, action, (n) => window.showStatus.seeks.count > n, before.seeks.count);
            assert.equal(await page.evaluate(() => window.showStatus.tick), landing(target(before.tick)), action);
        }
        let count = await seekCount();
        await call('seekto', { seekTime: 50 });
        await waitFor(page, 'seekto', (n) => window.showStatus.seeks.count > n, count);
        const at = await page.evaluate(() => window.showStatus.tick);
        assert.equal(at, landing(ticksOf(50)), 'seek to 50 s');
        count = await seekCount();
        await call('nexttrack');
        await waitFor(page, 'nexttrack', (n) => window.showStatus.seeks.count > n, count);
        const next = await page.evaluate(() => window.showStatus.tick);
        assert.ok(next > at, `the next run starts at ${next}, after ${at}`);
        assert.equal(await page.evaluate(() => window.showStatus.paused), true, 'still paused');
    });

    await t.test('paused, the URL keeps the position, and a reload starts there', async () => {
        const tick = await page.evaluate(() => window.showStatus.tick);
        await waitFor(page, 'start= in the URL', (n) => new URLSearchParams(location.search).get('start') === String(n), tick);
        await page.reload();
        await waitFor(page, 'the start prompt', () => window.showStatus?.ready);
        await page.click('#prompt');
        await waitFor(page, 'playing', () => window.showStatus.tick > 0 && window.showStatus.running);
        const from = await page.evaluate(() => window.showStatus.tick);
        assert.ok(from >= tick && from < tick + ticksOf(3), `reloaded at tick ${from}, paused at ${tick}`);
        await call('play');
        await waitFor(page, 'playing', () => !window.showStatus.paused && navigator.mediaSession.playbackState === 'playing');
    });

    await t.test('a second visit plays with the network gone', async () => {
        await page.evaluate(() => navigator.serviceWorker.ready);
        await waitFor(page, 'the page kept by its service worker', () => navigator.serviceWorker.controller !== null);
        await context.setOffline(true);
        await page.goto(`${server.url}?start=500&display-rate=${displayRate}`);
        await waitFor(page, 'the start prompt, offline', () => window.showStatus?.ready);
        await page.click('#prompt');
        await waitFor(page, 'playing offline', () => window.showStatus.tick > 560 && window.showStatus.audioSeconds > 0.5);
        assert.equal(await page.evaluate(() => window.showStatus.error), '');
        await context.setOffline(false);
    });
});
