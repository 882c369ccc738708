// An accessibility audit of the page (axe-core, pinned in package-lock.json) on a desktop and
// on a phone: no violation of WCAG 2.0, 2.1 or 2.2 at levels A and AA at the start prompt,
// while playing, paused with the controls up, and with an error on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { launch, serve, siteDir, waitFor } from './web_harness.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

async function audit(page) {
    await page.addScriptTag({ path: axePath });
    const result = await page.evaluate((runOnly) => window.axe.run(document, { runOnly }), tags);
    return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

const devices = [
    { name: 'desktop', viewport: { width: 1280, height: 800 } },
    { name: 'phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
];

for (const device of devices) {
    test(`accessibility on a ${device.name}`, async (t) => {
        const touch = Boolean(device.hasTouch);
        const server = await serve(siteDir);
        const browser = await launch();
        t.after(async () => {
            await browser.close();
            await server.close();
        });
        const { name, ...options } = device;
        const context = await browser.newContext(options);
        const page = await context.newPage();
        await page.goto(`${server.url}?start=1100&captions`);
        await waitFor(page, 'the start prompt', () => window.showStatus?.ready);

        await t.test('at the start prompt', async () => {
            assert.deepEqual(await audit(page), []);
        });

        await t.test('playing', async () => {
            if (touch) await page.tap('#start');
            else await page.click('#prompt');
            await waitFor(page, 'playing', () => window.showStatus.tick > 1110 && !window.showStatus.paused);
            assert.deepEqual(await audit(page), []);
        });

        await t.test('paused, with the controls up', async () => {
            await page.focus('#play');
            await page.keyboard.press('Enter');
            await waitFor(page, 'paused with the controls up', () => window.showStatus.paused && window.showStatus.controls);
            assert.deepEqual(await audit(page), []);
        });

        await t.test('with an error', async () => {
            await page.setInputFiles('#file-picker', { name: 'broken.dat', mimeType: 'application/octet-stream',
                buffer: Buffer.alloc(1000) });
            await waitFor(page, 'the error', () => window.showStatus.ended && window.showStatus.error !== '');
            assert.deepEqual(await audit(page), []);
        });
    });
}
