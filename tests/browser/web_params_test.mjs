// The page's URL parameters, checked as the page opens: a start that is no tick (0 to 11000),
// no scene (s0 to s48) and no time of the show (1:00, 90s), or a scale that is no whole number,
// gives one sentence in the page's own words before the show is started, and the page plays on
// with the default: from the start, or the picture fitted to the window. Good ones give none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, serve, siteDir, waitFor } from './web_harness.mjs';

const startSentence = (text) => `start=${text} is not a tick (0 to 11000), a scene (s0 to s48) ` +
    'or a time (such as 1:00 or 90s); playing from the start';
const cases = [
    { query: 'start=abc', notice: startSentence('abc') },
    { query: 'start=-5', notice: startSentence('-5') },
    { query: 'start=999999', notice: startSentence('999999') },
    { query: 'start=s49', notice: startSentence('s49') },
    { query: 'start=1e3', notice: startSentence('1e3') },
    { query: 'start=', notice: startSentence('') },
    { query: 'start=3:00', notice: startSentence('3:00') },
    { query: 'start=1:60', notice: startSentence('1:60') },
    { query: 'scale=abc', notice: 'scale=abc is not a whole number from 1 up; the picture fills the window' },
    { query: 'scale=0', notice: 'scale=0 is not a whole number from 1 up; the picture fills the window' },
    { query: 'gl=yes', notice: 'gl=yes is not gpu, any or off; WebGL2 draws the looks where a GPU runs it' },
    // Good ones: scene 14 starts at tick 2996 (the Timeline's run of that scene).
    { query: 'start=s14', notice: '', from: 2996 },
    { query: 'start=0050&loop', notice: '', from: 50 },
    // Times of the show's clock: 60.0 s is tick 3,714.4, so the show starts at 3,715.
    { query: 'start=1:00', notice: '', from: 3715 },
    { query: 'start=90s', notice: '', from: 5572 },
];

test('URL parameters: one sentence for each that cannot be used, and the default', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const c of cases) {
        await t.test(c.query || '(none)', async () => {
            const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
            try {
                await page.goto(`${server.url}?${c.query}`);
                await waitFor(page, 'the start prompt', () => window.showStatus?.ready);
                const opened = await page.evaluate(() => ({ notice: document.getElementById('notice').textContent,
                    status: window.showStatus }));
                assert.equal(opened.notice, c.notice, 'said as the page opens');
                assert.equal(opened.status.started, false, 'before the show is started');
                await page.click('#prompt');
                await waitFor(page, 'playing', () => window.showStatus.tick > 0 && window.showStatus.running);
                const s = await page.evaluate(() => window.showStatus);
                assert.equal(s.error, '', 'the show does not refuse it');
                if (c.from) assert.ok(s.tick >= c.from && s.tick < c.from + 300, `from tick ${s.tick}`);
                else if (c.query.startsWith('start')) assert.ok(s.tick < 300, `from the start: tick ${s.tick}`);
                else assert.ok(s.layout.width === 960 && !s.layout.scaleCapped, 'fitted to the window');
            } finally {
                await page.close();
            }
        });
    }
});
