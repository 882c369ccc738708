// The page's looks: look= and the menu and V pick them; smooth and crt are drawn with WebGL2
// (web/gl_looks.mjs) and, with gl=off or where there is none, by the show's own picture stage
// in its module, both at the picture's size in device pixels; crt at 1280x960 is within a few
// 255ths of what the native program writes with --look crt, either way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, nativePictures, serve, siteDir, waitFor, displayRate } from './web_harness.mjs';

const tick = 10400; // scene 48's still picture

// The pixels of the canvas the look is drawn on (WebGL2's copied through a 2D canvas).
async function viewPixels(page) {
    const base64 = await page.evaluate(() => {
        const gl = document.getElementById('gl-view');
        const shown = gl.hidden ? document.getElementById('view') : gl;
        const copy = document.createElement('canvas');
        copy.width = shown.width;
        copy.height = shown.height;
        const context = copy.getContext('2d');
        context.drawImage(shown, 0, 0);
        const data = context.getImageData(0, 0, copy.width, copy.height).data;
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000)
            binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return btoa(binary);
    });
    return Buffer.from(base64, 'base64');
}

// Until the look is drawn at width x height by 'webgl2' or 'module', on its canvas.
function drawnBy(page, width, height, by) {
    return waitFor(page, `the look drawn at ${width}x${height} by ${by}`, ([w, h, b]) => {
        const shown = document.getElementById(b === 'webgl2' ? 'gl-view' : 'view');
        return window.showStatus.lookDrawnBy === b && !shown.hidden && shown.width === w &&
            shown.height === h;
    }, [width, height, by]);
}

// The mean and largest difference of an RGBA picture from an RGB one, per channel.
function difference(rgba, rgb, pixels) {
    let sum = 0, most = 0;
    for (let i = 0; i < pixels; i++)
        for (let c = 0; c < 3; c++) {
            const d = Math.abs(rgba[4 * i + c] - rgb[3 * i + c]);
            sum += d;
            most = Math.max(most, d);
        }
    return { mean: sum / (pixels * 3), most };
}

// Headless chromium's WebGL2 is SwiftShader's, on the CPU: gl=any takes it.
const drawers = [['webgl2', '&gl=any'], ['module', '&gl=off']];

async function openPaused(browser, url, viewport, at = tick) {
    const page = await browser.newPage({ viewport });
    await page.goto(url);
    await waitFor(page, `paused at tick ${at}`,
        (t) => window.showStatus?.paused && window.showStatus.tick >= t, at);
    return page;
}

const crtTicks = [
    ['a half-resolution animation (scene 20)', 7300],
    ['a smoothed animation (scene 22)', 5442],
    ['a text page over a picture (scene 2)', 741],
    ['an object scene (scene 14)', 3200],
    ["scene 48's still picture", tick],
];

test('the looks on the page', async (t) => {
    const one = nativePictures([tick]).get(tick);
    const crt = nativePictures(crtTicks.map(([, at]) => at), displayRate, ['--look', 'crt']);
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    const base = `${server.url}?start=${tick}&paused&display-rate=${displayRate}`;

    // One moment of each kind of scene, as web_pictures_test.mjs has them.
    for (const [what, at] of crtTicks)
        for (const [by, flag] of drawers)
            await t.test(`crt at 1280x960 by ${by} is the native crt picture: ${what}, tick ${at}`, async (st) => {
                const page = await openPaused(browser,
                    `${server.url}?start=${at}&paused&display-rate=${displayRate}&look=crt${flag}`,
                    { width: 1280, height: 960 }, at);
                try {
                    await drawnBy(page, 1280, 960, by);
                    assert.equal(await page.evaluate(() => window.showStatus.look), 'crt');
                    const { mean, most } = difference(await viewPixels(page), crt.get(at).rgb, 1280 * 960);
                    st.diagnostic(`${by} against native crt: mean difference ${mean.toFixed(4)}, largest ${most}`);
                    assert.ok(mean <= 2 && most <= 24, `mean difference ${mean}, largest ${most}`);
                } finally {
                    await page.close();
                }
            });

    await t.test('smooth fills 1100x700 with the picture at 933x700, by webgl2 and by module', async (st) => {
        const drawn = {};
        for (const [by, flag] of drawers) {
            const page = await openPaused(browser, `${base}&look=smooth${flag}`, { width: 1100, height: 700 });
            try {
                await drawnBy(page, 933, 700, by);
                // At the middle of each source pixel the picture is that pixel.
                const got = drawn[by] = await viewPixels(page);
                let sum = 0;
                for (let y = 0; y < 240; y++)
                    for (let x = 0; x < 320; x++) {
                        const at = Math.floor((y + 0.5) * 700 / 240) * 933 + Math.floor((x + 0.5) * 933 / 320);
                        for (let c = 0; c < 3; c++) sum += Math.abs(got[4 * at + c] - one.rgb[3 * (y * 320 + x) + c]);
                    }
                const mean = sum / (320 * 240 * 3);
                assert.ok(mean <= 2, `${by}: mean difference ${mean} at the source pixels' middles`);
            } finally {
                await page.close();
            }
        }
        // WebGL2's smooth against the module's, every pixel.
        const rgb = new Uint8Array(933 * 700 * 3);
        for (let i = 0; i < 933 * 700; i++)
            for (let c = 0; c < 3; c++) rgb[3 * i + c] = drawn.module[4 * i + c];
        const { mean, most } = difference(drawn.webgl2, rgb, 933 * 700);
        st.diagnostic(`webgl2 against the module: mean difference ${mean.toFixed(4)}, largest ${most}`);
        assert.ok(mean <= 2 && most <= 24, `webgl2 against the module: mean ${mean}, largest ${most}`);
    });

    await t.test('V cycles the looks and the menu picks one', async () => {
        const page = await openPaused(browser, `${base}&gl=any`, { width: 960, height: 720 });
        try {
            const lookIs = (name) => waitFor(page, `look ${name}`, (n) => window.showStatus.look === n, name);
            await lookIs('sharp');
            for (const next of ['smooth', 'crt', 'sharp']) {
                await page.keyboard.press('v');
                await lookIs(next);
            }
            await page.selectOption('#look', 'crt');
            await lookIs('crt');
            await drawnBy(page, 960, 720, 'webgl2');
            await page.selectOption('#look', 'sharp');
            await lookIs('sharp');
            // Sharp at 3x is the canvas, scaled by the browser: neither view.
            assert.deepEqual(await page.evaluate(() => ['view', 'gl-view'].map((id) =>
                document.getElementById(id).hidden)), [true, true]);
        } finally {
            await page.close();
        }
    });

    await t.test('an unknown look is put aside with a notice', async () => {
        const page = await openPaused(browser, `${base}&look=vhs`, { width: 960, height: 720 });
        try {
            const status = await page.evaluate(() => window.showStatus);
            assert.equal(status.look, 'sharp');
            assert.match(status.notice, /look=vhs is not one of sharp, smooth, crt/);
        } finally {
            await page.close();
        }
    });
});
