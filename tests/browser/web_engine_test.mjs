// The page in one browser engine (the argument: chromium, firefox or webkit), as a visitor
// uses it: it loads with no error and no failed request; opened paused at ticks of different
// kinds of scene its picture is the native program's; a click starts it, its sound runs with
// the wall clock and its pictures are counted on the refreshes; Space pauses and resumes picture
// and sound (the sound heard at the speakers of the engine's own sound server), the
// arrow keys and the timeline bar seek, C shows the captions, the controls' text is readable,
// F is full screen where the engine grants it, a phone-sized window holds the picture, and
// Escape ends the show. With no sound device the page says so and plays on.
// Exits with engines.skipCode (ctest: skipped) when the engine is not installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chapterMenuContrast, engineNames, missing, openEngine, recorder, skipCode, wallMs } from './engines.mjs';
import { displayRate, nativePictures, serve, siteDir } from './web_harness.mjs';

const engine = process.argv[2];
if (!engineNames.includes(engine)) {
    console.error(`usage: web_engine_test.mjs ${engineNames.join('|')}`);
    process.exit(2);
}
const absent = missing(engine);
if (absent) {
    console.log(`skipped: ${engine}: ${absent}`);
    process.exit(skipCode);
}

const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const tickHz = 1193182 / 19274;
const noSoundLine = 'No sound device: the show plays silent.';

// Polls fn in the page until it is true; throws with `what` and the page's status after ms.
// A call that fails (the driver lost it) is made again.
async function until(driver, what, fn, arg, ms = 60000) {
    const end = Date.now() + ms;
    for (;;) {
        if (await driver.evaluate(fn, arg).catch(() => false)) return;
        if (Date.now() > end) {
            const status = await driver.evaluate(() => JSON.stringify(window.showStatus)).catch(() => '?');
            throw new Error(`${what}: not so after ${ms} ms (showStatus ${status})`);
        }
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
}

// Waits until what is heard at the speakers makes `reached()` true (a state that stays once
// reached: sound after a moment, or 300 ms of silence while paused); throws `what` after ms.
async function atSpeakers(what, reached, ms = 10000) {
    for (const end = Date.now() + ms; !reached();) {
        if (Date.now() > end) throw new Error(`${what}: not so after ${ms} ms`);
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
}

// Ticks and seconds of sound over `ms` of the page's clock.
const measure = (driver, ms) => driver.evaluate((ms) => new Promise((resolve) => {
    const s = window.showStatus, t0 = performance.now(), tick0 = s.tick, audio0 = s.audioSeconds;
    setTimeout(() => resolve({ seconds: (performance.now() - t0) / 1000, ticks: s.tick - tick0,
        audio: s.audioSeconds - audio0 }), ms);
}), ms);

const box = (driver, id) => driver.evaluate((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
}, id);

async function showControls(driver) {
    const r = await box(driver, 'picture');
    await driver.move(r.left + r.width / 2 - 3, r.top + r.height / 3);
    await driver.move(r.left + r.width / 2, r.top + r.height / 3);
    await until(driver, 'the controls up', () => window.showStatus.controls);
}

// The native pictures are taken first: the native program holds node's thread meanwhile.
const pictureCases = [
    { what: 'a text page over a picture (scene 2)', tick: 741 },
    { what: 'an object scene (scene 14)', tick: 3200 },
    { what: 'a smoothed animation (scene 22)', tick: 5442 },
    { what: 'a half-resolution animation (scene 20)', tick: 7300 },
];
const native = nativePictures(pictureCases.map((c) => c.tick));
const server = await serve(siteDir, { head: recorder });
// The pages opened paused need no sound, and are opened without a sound server: Firefox given
// one hung now and then on a navigation between them. The show played has one.
let driver = await openEngine(engine, { sound: false });
test.after(async () => {
    await driver.close();
    await server.close();
});

test(`the page in ${engine}`, async (t) => {
    await t.test('opened paused, its picture is the native one', async () => {
        for (const c of pictureCases) {
            await driver.goto(`${server.url}?start=${c.tick}&paused&display-rate=${displayRate}`);
            await until(driver, `paused at ${c.tick}`, (tick) => window.showStatus?.paused &&
                window.showStatus.tick >= tick, c.tick);
            // The page reports the tick when the show has made its picture and draws it at the
            // next animation frame: the canvas is read until it is the native picture (which then
            // stays, the show standing) or ten seconds have gone.
            const expected = native.get(c.tick);
            const deadline = Date.now() + 10000;
            let differing;
            do {
                const base64 = await driver.evaluate(() => {
                    const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 240).data;
                    let binary = '';
                    for (let i = 0; i < data.length; i += 0x8000)
                        binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
                    return btoa(binary);
                });
                const rgba = Buffer.from(base64, 'base64');
                differing = 0;
                for (let i = 0; i < 320 * 240; i++)
                    for (let k = 0; k < 3; k++) if (rgba[4 * i + k] !== expected.rgb[3 * i + k]) differing++;
                if (differing) await new Promise((resolve) => setTimeout(resolve, 50));
            } while (differing && Date.now() < deadline);
            assert.equal(differing, 0, `${c.what}, tick ${c.tick}: ${differing} values differ`);
        }
    });

    await t.test('paused with the controls up, its text is readable', async () => {
        await driver.goto(`${server.url}?start=1100&paused&captions`);
        await until(driver, 'paused', () => window.showStatus?.paused && window.showStatus.tick >= 1100);
        await until(driver, 'the chapters listed', () => !document.getElementById('chapters').disabled);
        await showControls(driver);
        // The strip faded in: axe takes a fading text's colour as it is at that moment.
        await until(driver, 'the strip shown', () =>
            getComputedStyle(document.getElementById('strip')).opacity === '1');
        // axe's colour contrast of every text on the page, as this engine computes the styles.
        const violations = await driver.evaluate(async (source) => {
            if (!window.axe) (0, eval)(source);
            const result = await window.axe.run(document, { runOnly: ['color-contrast'] });
            return result.violations.flatMap((v) => v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`));
        }, axe);
        assert.deepEqual(violations, []);
        // The chapter menu as the engine draws it (a native widget in some), the strip up again
        // (the audit may outlast it) and faded in.
        await showControls(driver);
        await until(driver, 'the strip shown', () =>
            getComputedStyle(document.getElementById('strip')).opacity === '1');
        const { ratio, text, background, shot } = await chapterMenuContrast(driver);
        if (process.env.SHOW_SHOTS) writeFileSync(join(process.env.SHOW_SHOTS, `${engine}-controls.png`), shot);
        assert.ok(ratio >= 4.5, `the chapter menu's text (${text}) on ${background}: contrast ${ratio.toFixed(2)}:1`);
    });

    await t.test('C shows the captions', async () => {
        // The page keeps the visitor's settings: the captions the page before asked for too.
        await driver.evaluate(() => localStorage.clear());
        await driver.goto(`${server.url}?start=1100&paused`);
        await until(driver, 'paused', () => window.showStatus?.paused && window.showStatus.tick >= 1100);
        assert.equal(await driver.evaluate(() => window.showStatus.caption), '');
        await driver.press('KeyC');
        await until(driver, 'a caption', () => window.showStatus.caption !== '');
    });

    // Where the engine's window cannot be resized once it shows a page (MiniBrowser's through
    // WebKitWebDriver), a window of its own is opened at the phone's size: MiniBrowser's
    // narrowest is 447 px, a large phone's width.
    await t.test('a phone-sized window holds the whole picture', async () => {
        const phone = driver.resize ? driver
            : await openEngine(engine, { sound: false, viewport: { width: 390, height: 844 } });
        try {
            if (phone === driver) {
                await driver.resize(390, 844);
            } else {
                await phone.goto(`${server.url}?start=1100&paused`);
                await until(phone, 'paused', () => window.showStatus?.paused);
            }
            // The page lays itself out again after the engine's resize event.
            await until(phone, 'laid out for the phone', () => window.innerWidth <= 450 &&
                window.showStatus.layout.width <= window.innerWidth);
            const { layout, room } = await phone.evaluate(() =>
                ({ layout: window.showStatus.layout, room: [window.innerWidth, window.innerHeight] }));
            assert.ok(layout.left >= 0 && layout.left + layout.width <= room[0] + 0.5 && layout.width > 0.8 * room[0],
                `the picture ${JSON.stringify(layout)} in ${room}`);
            assert.ok(Math.abs(layout.height * 4 - layout.width * 3) < 4, 'the picture is 4:3');
        } finally {
            if (phone === driver) await driver.resize(1280, 800);
            else await phone.close();
        }
    });

    await t.test('it loads with no error, a click plays it, and the keys work', async (t) => {
        await driver.close();
        driver = await openEngine(engine);
        await driver.goto(`${server.url}?display-rate=${displayRate}`);
        // Headless Firefox says it has no hover (the prompt asks for a tap): any prompt will do.
        await until(driver, 'the start prompt', () => window.showStatus?.ready && !document.getElementById('start').disabled);
        assert.equal(await driver.evaluate(() => window.showStatus.tick), 0, 'nothing runs before the click');
        await driver.click('#prompt');
        await until(driver, 'the first picture', () => window.showStatus.firstPictureMs !== null);
        await until(driver, 'the show playing', () => window.showStatus.tick > 100);

        await t.test('the show and its sound follow the wall clock', async (t) => {
            const { seconds, ticks, audio } = await measure(driver, 3000);
            assert.ok(Math.abs(ticks / seconds - tickHz) <= 0.1 * tickHz, `${ticks} ticks in ${seconds} s`);
            const status = await driver.evaluate(() => window.showStatus);
            assert.ok(status.display.pictures > 0 && status.display.drawn > 0, JSON.stringify(status.display));
            if (driver.sound !== 'device') {
                t.skip('no sound server (pulseaudio) to play to');
                return;
            }
            assert.equal(status.warning, '');
            assert.ok(Math.abs(audio - seconds) <= 0.15 * seconds, `${audio} s of sound in ${seconds} s`);
            assert.ok(status.audioPeak > 0.01, `the sound's peak is ${status.audioPeak}`);
        });

        // At the speakers of the engine's sound server: the sound is heard while the show
        // plays, the speakers fall silent while it is paused, and it is heard again after the
        // resume.
        await t.test('Space pauses and resumes, picture and sound', async (t) => {
            const ear = await driver.listen?.();
            if (!ear) t.diagnostic('the speakers not heard: no sound server or no parec (pulseaudio-utils)');
            try {
                const started = wallMs();
                if (ear) await atSpeakers('the sound at the speakers', () => ear.heardAfter(started) !== null);
                await driver.press('Space');
                await until(driver, 'paused', () => window.showStatus.paused);
                const stood = await measure(driver, 500);
                assert.equal(stood.ticks, 0, 'ticks while paused');
                if (ear) await atSpeakers('the speakers silent while paused', () => ear.quietSince() >= 300);
                const resumed = wallMs();
                await driver.press('Space');
                await until(driver, 'running', () => !window.showStatus.paused);
                await until(driver, 'the show on', (tick) => window.showStatus.tick > tick + 30,
                    await driver.evaluate(() => window.showStatus.tick));
                if (ear) await atSpeakers('the sound again at the speakers', () => ear.heardAfter(resumed) !== null);
            } finally {
                ear?.stop();
            }
        });

        await t.test('the right arrow and the timeline bar seek', async () => {
            await driver.press('Space');
            await until(driver, 'paused', () => window.showStatus.paused);
            const before = await driver.evaluate(() => window.showStatus);
            await driver.press('ArrowRight');
            await until(driver, 'the seek', (n) => window.showStatus.seeks.count > n, before.seeks.count);
            const after = await driver.evaluate(() => window.showStatus.tick);
            assert.ok(Math.abs(after - (before.tick + 5 * tickHz)) <= 3, `from ${before.tick} to ${after}`);
            await showControls(driver);
            const bar = await box(driver, 'timeline');
            const seeks = await driver.evaluate(() => window.showStatus.seeks.count);
            await driver.clickAt(bar.left + bar.width / 2, bar.top + bar.height / 2);
            await until(driver, 'the seek on the bar', (n) => window.showStatus.seeks.count > n, seeks);
            const tick = await driver.evaluate(() => window.showStatus.tick);
            assert.ok(Math.abs(tick - 5500) <= 150, `the bar's middle took it to ${tick}`);
        });

        await t.test('F is full screen', async (t) => {
            if (!driver.fullScreenGranted) {
                t.skip(driver.fullScreenRefusal);
                return;
            }
            // Counted after the page's own listener has told the show (Firefox lets the key
            // after F in before its fullscreenchange).
            await driver.evaluate(() => {
                window.fullScreenChanges = 0;
                document.addEventListener('fullscreenchange', () => { window.fullScreenChanges++; });
            });
            await driver.press('KeyF');
            await until(driver, 'full screen', () => window.fullScreenChanges === 1 &&
                document.fullscreenElement?.id === 'stage');
            await driver.press('KeyF');
            await until(driver, 'a window again', () => window.fullScreenChanges === 2 &&
                document.fullscreenElement === null);
            assert.equal(await driver.evaluate(() => window.showStatus.ended), false);
        });

        await t.test('Escape ends the show and the page offers it again', async () => {
            await driver.press('Escape');
            await until(driver, 'the end', () => window.showStatus.ended);
            const text = await driver.evaluate(() => document.getElementById('prompt-text').textContent);
            assert.match(text, /play it again/);
            assert.equal(await driver.evaluate(() => window.showStatus.exitCode), 0);
        });

        await t.test('no error and no failed request', async () => {
            assert.deepEqual(await driver.problems(), []);
            assert.deepEqual(server.failed, []);
        });
    });
});

test(`with no sound device, ${engine} says so and plays on`, async (t) => {
    // Where no sound server answers, these play on to an output of their own: the sound runs.
    const ownOutput = {
        chromium: 'chromium plays to an output of its own where no sound server answers',
        webkit: "WebKitGTK's GStreamer plays to an output of its own where no sound server answers",
    };
    if (ownOutput[engine]) {
        t.skip(ownOutput[engine]);
        return;
    }
    const silent = await openEngine(engine, { sound: false });
    try {
        await silent.goto(server.url);
        await until(silent, 'the start prompt', () => window.showStatus?.ready && !document.getElementById('start').disabled);
        await silent.click('#prompt');
        await until(silent, 'the sentence', (line) => window.showStatus.warning === line, noSoundLine, 10000);
        assert.equal(await silent.evaluate(() => document.getElementById('warning').textContent), noSoundLine);
        await until(silent, 'playing on', (tick) => window.showStatus.tick > tick + 60,
            await silent.evaluate(() => window.showStatus.tick));
    } finally {
        await silent.close();
    }
});
