// The page without a keyboard: on phones (390x844 and 844x390, touch, three device pixels to a
// CSS pixel) and on desktops (1280x800 and 1920x1080, mouse), the show is started by a tap or a
// click and then paused, resumed, moved by the timeline, given captions, put in full screen and
// back, and ended with the control strip alone; every control is a named button (or slider) of
// at least 44x44 CSS pixels on the screen. Touch and the mouse on the picture: a tap while the
// strip is up pauses, a double tap on the right or left third goes 5 s on or back, a click
// pauses, a double click is full screen. The keys K, J, L and M, and Escape, which leaves full
// screen before it ends the show; Tab reaches the strip, with a visible focus ring.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { displayRate, launch, nativeLanding, pressControl, serve, showControls, siteDir, waitFor }
    from './web_harness.mjs';

// The show programs the interval timer (1,193,182 Hz) with divisor 19,274: ticks per second.
const tickHz = 1193182 / 19274;
const ticksOf = (seconds) => Math.round(seconds * tickHz);

const viewports = [
    { name: 'phone upright', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: 'phone on its side', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: 'desktop 1280x800', viewport: { width: 1280, height: 800 } },
    { name: 'desktop 1920x1080', viewport: { width: 1920, height: 1080 } },
];

const strip = ['#play', '#mute', '#captions', '#full', '#end'];

// The tick a press at a share of the bar's width seeks to: the bar's track runs from 8 pixels in
// to 8 pixels before its right edge (16 where the picture is 1440 or more pixels tall), and a
// place on it is the tick that far along the 11,001 ticks of the Timeline.
function tickAtShare(share, barWidth, barHeight) {
    const margin = barHeight >= 1440 ? 16 : 8;
    const x = Math.floor(share * barWidth);
    return Math.min(11000, Math.floor(Math.min(Math.max(x - margin, 0), barWidth - 2 * margin) * 11001 /
        (barWidth - 2 * margin)));
}

const status = (page) => page.evaluate(() => window.showStatus);
const ticking = async (page, what) => {
    const from = (await status(page)).tick;
    await waitFor(page, what, (t) => window.showStatus.tick > t + 10 && !window.showStatus.paused, from);
};
const standing = async (page) => {
    await waitFor(page, 'paused', () => window.showStatus.paused);
    const tick = (await status(page)).tick;
    await page.waitForTimeout(300);
    assert.equal((await status(page)).tick, tick, 'the clock stands while paused');
};

for (const device of viewports) {
    test(`${device.name}: the show with the controls alone`, async (t) => {
        const touch = Boolean(device.hasTouch);
        const landing = nativeLanding();
        const server = await serve(siteDir);
        const browser = await launch();
        t.after(async () => {
            await browser.close();
            await server.close();
        });
        const { name, ...options } = device;
        const context = await browser.newContext(options);
        const page = await context.newPage();
        await page.goto(`${server.url}?display-rate=${displayRate}`);
        await waitFor(page, 'the start prompt', () => window.showStatus?.ready);

        await t.test(touch ? 'a tap starts the show' : 'a click starts the show', async () => {
            if (touch) await page.tap('#start');
            else await page.click('#prompt');
            await ticking(page, 'playing');
        });

        await t.test('every control is named, at least 44x44 and on the screen', async () => {
            await showControls(page, { touch });
            const boxes = await page.evaluate((selectors) => selectors.map((s) => {
                const e = document.querySelector(s);
                const r = e.getBoundingClientRect();
                return { s, label: e.getAttribute('aria-label'), tag: e.tagName, width: r.width, height: r.height,
                         left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                         shown: getComputedStyle(e).display !== 'none' };
            }), [...strip, '#timeline', '#volume']);
            for (const box of boxes.filter((b) => b.shown)) {
                assert.ok(box.label, `${box.s} has a name`);
                assert.ok(box.width >= 44 && box.height >= 44, `${box.s} is ${box.width}x${box.height}`);
                assert.ok(box.left >= 0 && box.top >= 0 && box.right <= device.viewport.width &&
                    box.bottom <= device.viewport.height, `${box.s} on the screen: ${JSON.stringify(box)}`);
            }
            assert.deepEqual(boxes.filter((b) => strip.includes(b.s)).map((b) => [b.s, b.tag, b.shown]),
                strip.map((s) => [s, 'BUTTON', true]));
        });

        await t.test('the play button pauses, and plays on', async () => {
            await pressControl(page, '#play', { touch });
            await standing(page);
            assert.equal(await page.getAttribute('#play', 'aria-label'), 'Play');
            await pressControl(page, '#play', { touch });
            await ticking(page, 'playing again');
            assert.equal(await page.getAttribute('#play', 'aria-label'), 'Pause');
        });

        await t.test('a press on the timeline seeks there, and the show plays on', async () => {
            const { count } = (await status(page)).seeks;
            const bar = await page.evaluate(() => {
                const r = document.getElementById('timeline').getBoundingClientRect();
                return { left: r.left, top: r.top, width: r.width, height: r.height,
                         picture: document.getElementById('picture').getBoundingClientRect().height };
            });
            const target = landing(tickAtShare(0.75, Math.round(bar.width), Math.round(bar.picture)));
            await showControls(page, { touch });
            const at = [bar.left + 0.75 * bar.width + 0.5, bar.top + bar.height - 4];
            if (touch) await page.touchscreen.tap(...at);
            else await page.mouse.click(...at);
            await waitFor(page, 'the seek', (n) => window.showStatus.seeks.count > n, count);
            const { tick } = await status(page);
            assert.ok(tick >= target && tick < target + ticksOf(3), `at tick ${tick}, the press meant ${target}`);
            await ticking(page, 'playing on');
        });

        await t.test('the captions button turns the captions on and off; the picture stays', async () => {
            const before = (await status(page)).layout;
            // The switch goes through the show's module, at its next look at the input.
            const pressed = (on) => waitFor(page, `the switch ${on}`, (want) =>
                document.getElementById('captions').getAttribute('aria-pressed') === want, String(on));
            await pressControl(page, '#captions', { touch });
            await pressed(true);
            const on = (await status(page)).layout;
            assert.deepEqual([on.width, on.height], [before.width, before.height]);
            await pressControl(page, '#captions', { touch });
            await pressed(false);
        });

        await t.test('the full screen button: the picture fills the screen\'s shorter side, and back', async () => {
            await pressControl(page, '#full', { touch });
            await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
            const full = await page.evaluate(() => ({ layout: window.showStatus.layout, room: [innerWidth, innerHeight] }));
            const share = Math.max(full.layout.width / full.room[0], full.layout.height / full.room[1]);
            assert.ok(share >= 0.9, `the picture is ${full.layout.width}x${full.layout.height} in ${full.room}`);
            assert.ok(full.layout.width <= full.room[0] && full.layout.height <= full.room[1], 'all of it');
            await pressControl(page, '#full', { touch });
            await waitFor(page, 'a window again', () => document.fullscreenElement === null);
            assert.equal((await status(page)).paused, false, 'still playing');
        });

        await t.test('the end button ends the show, and the page offers to play it again', async () => {
            await pressControl(page, '#end', { touch });
            await waitFor(page, 'the end', () => window.showStatus.ended);
            const s = await status(page);
            assert.equal(s.exitCode, 0);
            assert.match(await page.textContent('#prompt-text'), /play it again/);
        });
    });
}

test('touch on the picture: a tap pauses, a double tap on a side seeks 5 s', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const { name, ...options } = viewports[0];
    const page = await (await browser.newContext(options)).newPage();
    await page.goto(`${server.url}?start=3000&display-rate=${displayRate}`);
    await waitFor(page, 'the start prompt', () => window.showStatus?.ready);
    await page.tap('#start');
    await ticking(page, 'playing');
    const box = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    const at = (share) => [box.left + share * box.width, box.top + box.height / 3];

    await t.test('with the strip up, a tap in the middle pauses and another plays on', async () => {
        await showControls(page, { touch: true });
        await page.touchscreen.tap(...at(0.5));
        await standing(page);
        await showControls(page, { touch: true });
        await page.touchscreen.tap(...at(0.5));
        await ticking(page, 'playing again');
    });

    for (const [what, share, seconds] of [['right third: 5 s on', 0.85, 5], ['left third: 5 s back', 0.15, -5]]) {
        await t.test(`a double tap on the ${what}`, async () => {
            const before = await status(page);
            await page.touchscreen.tap(...at(share));
            await page.touchscreen.tap(...at(share));
            await waitFor(page, 'the seek', (n) => window.showStatus.seeks.count > n, before.seeks.count);
            const after = await status(page);
            // From where the show stood as the seek was asked: between the taps it played on.
            const moved = after.tick - before.tick;
            assert.ok(moved >= ticksOf(seconds) - 10 && moved <= ticksOf(seconds) + ticksOf(2),
                `from tick ${before.tick} to ${after.tick}`);
            assert.equal(after.paused, false, 'it plays on');
        });
    }
});

test('the mouse on the picture, the keys, and the focus', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`${server.url}?start=3000&display-rate=${displayRate}`);
    await waitFor(page, 'the start prompt', () => window.showStatus?.ready);
    await page.click('#prompt');
    await ticking(page, 'playing');
    const box = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 3 };
    });

    await t.test('a click on the picture pauses, another plays on', async () => {
        await page.mouse.click(box.x, box.y);
        await standing(page);
        await page.mouse.click(box.x + 40, box.y);
        await ticking(page, 'playing again');
    });

    await t.test('a double click is full screen, another leaves it', async () => {
        await page.mouse.dblclick(box.x, box.y);
        await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
        await page.mouse.dblclick(box.x, box.y);
        await waitFor(page, 'a window again', () => document.fullscreenElement === null);
    });

    await t.test('K pauses; L and J go 10 s on and back, paused', async () => {
        await page.keyboard.press('KeyK');
        await standing(page);
        const landing = nativeLanding();
        for (const [key, seconds] of [['KeyL', 10], ['KeyJ', -10]]) {
            const before = await status(page);
            await page.keyboard.press(key);
            await waitFor(page, `${key}'s seek`, (n) => window.showStatus.seeks.count > n, before.seeks.count);
            const after = await status(page);
            assert.equal(after.tick, landing(before.tick + ticksOf(seconds)), key);
            assert.equal(after.paused, true);
        }
        await page.keyboard.press('KeyK');
        await ticking(page, 'playing again');
    });

    await t.test('M mutes and unmutes', async () => {
        // The show's module takes the key at its next look at the input.
        await page.keyboard.press('KeyM');
        await waitFor(page, 'muted', () => window.showStatus.muted);
        assert.equal(await page.getAttribute('#mute', 'aria-label'), 'Unmute');
        await page.keyboard.press('KeyM');
        await waitFor(page, 'unmuted', () => !window.showStatus.muted);
    });

    await t.test('Tab reaches the strip: it comes up, with a ring round the focused control', async () => {
        await page.keyboard.press('Tab');
        await waitFor(page, 'the controls up', () => window.showStatus.controls);
        const ring = await page.evaluate(() => {
            const e = document.activeElement;
            const style = getComputedStyle(e);
            return { id: e.id, style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
        });
        assert.ok(['play', 'timeline'].includes(ring.id), `focus on ${ring.id}`);
        assert.equal(ring.style, 'solid');
        assert.ok(ring.width >= 2, `a ring ${ring.width} px wide`);
        await page.evaluate(() => document.activeElement.blur());
    });

    await t.test('Escape in full screen leaves it, and the show plays on; then Escape ends it', async () => {
        await page.keyboard.press('KeyF');
        await waitFor(page, 'full screen', () => document.fullscreenElement?.id === 'stage');
        await page.keyboard.press('Escape');
        await waitFor(page, 'a window again', () => document.fullscreenElement === null);
        await ticking(page, 'still playing');
        assert.equal((await status(page)).ended, false);
        await page.keyboard.press('Escape');
        await waitFor(page, 'the end', () => window.showStatus.ended);
    });
});
