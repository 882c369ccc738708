// The page plays the show after a click: the show's clock runs at the interval timer's rate,
// the sound keeps up with the wall clock and is not silent; Space pauses and resumes, full stop
// steps one tick on and stays paused, S saves the picture, F toggles full screen, a hidden tab
// pauses the show until it is seen again, and Escape ends the show and the page offers to play
// it again; with loop, the show starts again after its last tick, and so does its status line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { displayRate, launch, nativeLanding, readPng, serve, siteDir, waitFor } from './web_harness.mjs';

// The show programs the interval timer (1,193,182 Hz) with divisor 19,274: one tick each.
const tickHz = 1193182 / 19274;

// Over `ms` of the page's own clock: ticks and seconds of sound that went by.
async function measure(page, ms) {
    return page.evaluate(async (ms) => {
        const s = window.showStatus;
        const t0 = performance.now(), tick0 = s.tick, audio0 = s.audioSeconds;
        await new Promise((resolve) => setTimeout(resolve, ms));
        return { seconds: (performance.now() - t0) / 1000, ticks: s.tick - tick0,
                 audio: s.audioSeconds - audio0 };
    }, ms);
}

test('the page plays, pauses, steps and ends', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const page = await browser.newPage({ acceptDownloads: true });
    await page.goto(`${server.url}?display-rate=${displayRate}`);
    await waitFor(page, 'the start prompt', () =>
        document.getElementById('prompt-text').textContent.startsWith('Click'));
    assert.equal(await page.evaluate(() => window.showStatus.tick), 0, 'nothing runs before the click');
    await page.click('#prompt');
    await waitFor(page, 'the first picture', () => window.showStatus.firstPictureMs !== null);

    await t.test('the clock and the sound follow the wall clock', async () => {
        const { seconds, ticks, audio } = await measure(page, 5000);
        const rate = ticks / seconds;
        assert.ok(Math.abs(rate - tickHz) <= 0.05 * tickHz,
            `${ticks} ticks in ${seconds.toFixed(2)} s: ${rate.toFixed(2)} a second, not ${tickHz.toFixed(2)}`);
        assert.ok(Math.abs(audio - seconds) <= 0.1 * seconds,
            `${audio.toFixed(2)} s of sound played in ${seconds.toFixed(2)} s`);
        const status = await page.evaluate(() => window.showStatus);
        assert.ok(status.audioPeak > 0.01, `the sound's peak is ${status.audioPeak}`);
        assert.equal(status.paused, false);
    });

    await t.test('Space pauses: the clock and the sound stand still', async () => {
        await page.keyboard.press('Space');
        await waitFor(page, 'paused', () => window.showStatus.paused);
        const stood = await measure(page, 1000);
        assert.equal(stood.ticks, 0, 'ticks while paused');
        assert.ok(stood.audio < 0.1, `${stood.audio} s of sound while paused`);
    });

    await t.test('full stop steps exactly one tick while paused', async () => {
        // One tick on: the next tick, or the one after it where the show never draws the next.
        const landing = nativeLanding();
        for (let n = 0; n < 3; n++) {
            const { tick: before, seeks } = await page.evaluate(() => window.showStatus);
            await page.keyboard.press('Period');
            // A step lands through a seek from the keyframe before it: the ticks on the way may
            // be seen, the count of seeks says when it has landed.
            await waitFor(page, 'the step', (n) => window.showStatus.seeks.count === n, seeks.count + 1);
            const after = await measure(page, 300);
            const tick = await page.evaluate(() => window.showStatus.tick);
            assert.equal(tick, landing(before + 1), `stepped from ${before}`);
            assert.ok(tick === before + 1 || tick === before + 2, `stepped from ${before} to ${tick}`);
            assert.equal(after.ticks, 0, 'the clock stands after the step');
            assert.equal(await page.evaluate(() => window.showStatus.paused), true);
        }
    });

    await t.test('S saves the picture on the canvas as a PNG named after the tick', async () => {
        const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('KeyS')]);
        const tick = await page.evaluate(() => window.showStatus.tick);
        assert.equal(download.suggestedFilename(), `show-tick-${String(tick).padStart(5, '0')}.png`);
        const saved = readPng(readFileSync(await download.path()));
        const canvas = Buffer.from(await page.evaluate(() => [...document.getElementById('picture')
            .getContext('2d').getImageData(0, 0, 320, 240).data]));
        assert.equal(saved.width, 320);
        assert.equal(saved.height, 240);
        let differing = 0;
        for (let i = 0; i < 320 * 240; i++)
            for (let c = 0; c < 3; c++) if (saved.rgb[3 * i + c] !== canvas[4 * i + c]) differing++;
        assert.equal(differing, 0, 'the PNG differs from the canvas');
    });

    await t.test('F toggles full screen, at a whole multiple of the picture', async () => {
        await page.keyboard.press('KeyF');
        await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
        const full = await page.evaluate(() => ({
            width: document.getElementById('picture').getBoundingClientRect().width,
            screen: [screen.width, screen.height],
        }));
        const expected = 320 * Math.floor(Math.min(full.screen[0] / 320, full.screen[1] / 240));
        assert.equal(full.width, expected);
        await page.keyboard.press('KeyF');
        await waitFor(page, 'a window again', () => document.fullscreenElement === null);
        assert.equal(await page.evaluate(() => window.showStatus.paused), true, 'still paused');
    });

    await t.test('Space resumes at the timer rate', async () => {
        await page.keyboard.press('Space');
        await waitFor(page, 'running', () => !window.showStatus.paused);
        const { seconds, ticks } = await measure(page, 2000);
        assert.ok(Math.abs(ticks / seconds - tickHz) <= 0.1 * tickHz, `${ticks} ticks in ${seconds} s`);
    });

    await t.test('a hidden tab pauses the show, which resumes where it stood', async () => {
        const setHidden = (hidden) => page.evaluate((hidden) => {
            Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
            Object.defineProperty(document, 'visibilityState', { configurable: true,
                get: () => (hidden ? 'hidden' : 'visible') });
            document.dispatchEvent(new Event('visibilitychange'));
        }, hidden);
        await setHidden(true);
        await waitFor(page, 'paused while hidden', () => window.showStatus.paused);
        const hiddenAt = await page.evaluate(() => window.showStatus.tick);
        const away = await measure(page, 1500);
        assert.equal(away.ticks, 0, 'ticks while hidden');
        await setHidden(false);
        await waitFor(page, 'running again', () => !window.showStatus.paused);
        const back = await page.evaluate(() => window.showStatus.tick);
        assert.ok(back - hiddenAt <= 3, `resumed at tick ${back}, hidden at ${hiddenAt}`);
        const { seconds, ticks } = await measure(page, 1000);
        assert.ok(Math.abs(ticks / seconds - tickHz) <= 0.1 * tickHz, `${ticks} ticks in ${seconds} s`);
    });

    await t.test('Escape ends the show, and the page offers to play again', async () => {
        await page.keyboard.press('Escape');
        await waitFor(page, 'the end', () => window.showStatus.ended);
        const shown = await page.evaluate(() => ({
            status: window.showStatus,
            prompt: !document.getElementById('prompt').hidden,
            text: document.getElementById('prompt-text').textContent,
        }));
        assert.equal(shown.status.exitCode, 0);
        assert.ok(shown.prompt && /play it again/.test(shown.text), shown.text);
        assert.ok(shown.status.tick < 1000, 'it ended long before the last tick');
        await page.click('#prompt');
        await waitFor(page, 'playing again', () => window.showStatus.running && window.showStatus.tick > 0 &&
            !window.showStatus.ended);
    });
});

test('with loop, the show starts again after its last tick', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const page = await browser.newPage();
    await page.goto(`${server.url}?start=10990&loop`);
    await waitFor(page, 'the start prompt', () =>
        document.getElementById('prompt-text').textContent.startsWith('Click'));
    await page.click('#prompt');
    await waitFor(page, 'the first pass', () => window.showStatus.passes >= 1);
    // The last ticks go by in a fifth of a second, sooner than a busy page may report them: the
    // second pass beginning is what stays seen. It begins at the show's start, and plays on.
    await waitFor(page, 'a second pass from the start', () => window.showStatus.passes === 2 &&
        window.showStatus.tick > 0 && window.showStatus.tick < 10990);
    const status = await page.evaluate(() => window.showStatus);
    assert.equal(status.ended, false);
    assert.equal(status.running, true);
    await waitFor(page, 'the second pass playing on', (tick) => window.showStatus.tick > tick, status.tick);
    assert.equal(await page.evaluate(() => window.showStatus.passes), 2);
    // The status line counts the show's own time, from the start again (as the bar does): it
    // stands at a tick of the second pass, and its time is that tick's.
    await waitFor(page, 'the status line in the second pass', () => {
        const line = /^(\d+):(\d\d\.\d) {3}tick (\d+) /.exec(document.getElementById('status').textContent);
        return line !== null && Number(line[3]) < 10990;
    });
    const line = await page.textContent('#status');
    const [, minutes, seconds, tick] = /^(\d+):(\d\d\.\d) {3}tick (\d+) /.exec(line);
    assert.ok(Math.abs(60 * Number(minutes) + Number(seconds) - Number(tick) / tickHz) <= 0.1,
        `the status line "${line}": its time is not that of its tick`);
});
