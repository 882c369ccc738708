// web_harness.mjs - what the web page's tests share: a static server for the built site on a
// free port of 127.0.0.1, Debian's chromium (headless, through playwright-core), the PNG reader
// of scripts/png.mjs, the native program's pictures of given ticks and their comparison with
// the page's canvas, and the site's and the native build's folders.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { readPng } from '../../scripts/png.mjs';

// SHOW_WEB_SITE: the folder scripts/build-web.sh wrote; SHOW_BINARY_DIR: the native build.
export const siteDir = process.env.SHOW_WEB_SITE;
export const binaryDir = process.env.SHOW_BINARY_DIR;
export const sourceDir = process.env.SHOW_SOURCE_DIR;

const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.wasm': 'application/wasm', '.css': 'text/css', '.json': 'application/json',
    '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves `dir` (but for the paths in `missing`); resolves to { url, close, failed }: failed
// lists the requests it could not answer. `head`: markup put first into index.html's head.
export async function serve(dir, { missing = [], head = '' } = {}) {
    const failed = [];
    const server = createServer(async (request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = join(dir, path.endsWith('/') ? `${path}index.html` : path);
        try {
            if (missing.includes(path)) throw new Error('missing');
            let body = await readFile(file);
            if (head && file.endsWith('index.html')) body = body.toString().replace('<head>', `<head>${head}`);
            response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            failed.push(path);
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        failed,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

export async function launch() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
        args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--no-first-run', '--autoplay-policy=user-gesture-required'],
    });
}

// Waits until fn() (run in the page) is true; throws with `what` after timeoutMs.
export async function waitFor(page, what, fn, arg, timeoutMs = 60000) {
    try {
        await page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 20 });
    } catch {
        const status = await page.evaluate(() => JSON.stringify(window.showStatus)).catch(() => '?');
        throw new Error(`${what}: not so after ${timeoutMs} ms (showStatus ${status})`);
    }
}

export { readPng };

// The page plays at this display clock in the tests (URL parameter display-rate): a rate it
// locks to on a 60 Hz screen, as headless chromium's is, named so that the pictures do not
// depend on the machine's compositor. The native program's pictures they are compared with are
// taken at the same rate.
export const displayRate = '60';

const nativeArgs = (rate) => ['--data', join(binaryDir, 'content/data'),
    '--module', join(binaryDir, 'content/eek2.mod'), '--display-rate', rate];

// The pictures the native program writes with --frames for these ticks at a display clock:
// tick -> { rgb }, each the picture on screen at the first retrace at or after the tick.
// `extra`: further options of the program (a look, a scale).
export function nativePictures(ticks, rate = displayRate, extra = []) {
    const dir = mkdtempSync(join(tmpdir(), 'web-native-'));
    execFileSync(join(binaryDir, 'show'), [...nativeArgs(rate), '--frames', dir,
        '--at', [...new Set(ticks)].join(','), ...extra]);
    const pictures = new Map();
    for (const tick of ticks)
        pictures.set(tick, readPng(readFileSync(join(dir, `tick-${String(tick).padStart(5, '0')}.png`))));
    return pictures;
}

// From the trace of the native program's offline run, the tick that a seek to `tick` lands
// on: the first tick at or after it that the show draws (the timer ticks a little faster than
// the display's frames, so now and then a frame passes over a tick).
export function nativeLanding(rate = displayRate) {
    const dir = mkdtempSync(join(tmpdir(), 'web-native-'));
    execFileSync(join(binaryDir, 'show'), [...nativeArgs(rate), '--frames', dir, '--at', '0',
        '--trace', join(dir, 'trace')]);
    const drawn = readFileSync(join(dir, 'trace'), 'utf8').split('\n').filter((l) => l)
        .map((l) => Number(l.split(' ')[1]));
    return (tick) => drawn.find((t) => t >= tick);
}

// The RGBA pixels on the page's 320x240 picture canvas.
export async function canvasPixels(page) {
    const base64 = await page.evaluate(() => {
        const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 240).data;
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000)
            binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return btoa(binary);
    });
    return Buffer.from(base64, 'base64');
}

// How many of the pixels on the page's picture canvas differ from `expected` (RGB), and where
// the first one is. The page reports a seek's tick when the show has made its picture, and puts
// it on the canvas at the next animation frame: so the canvas is read again until it equals the
// picture (which then stays, the show standing) or `timeoutMs` has gone, and the last count is
// the one returned.
export async function canvasDifference(page, expected, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const found = difference(await canvasPixels(page), expected);
        if (!found.differing || Date.now() > deadline) return found;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

function difference(rgba, expected) {
    let differing = 0, first = -1;
    for (let i = 0; i < 320 * 240; i++) {
        const same = rgba[4 * i] === expected.rgb[3 * i] && rgba[4 * i + 1] === expected.rgb[3 * i + 1] &&
            rgba[4 * i + 2] === expected.rgb[3 * i + 2];
        if (!same && differing++ === 0) first = i;
    }
    return { differing, where: differing ? `x=${first % 320} y=${Math.floor(first / 320)}` : '' };
}

// Brings up the page's control strip as a visitor would: the mouse moved over the picture, or
// (on a touch screen, while the strip is down) a tap on its middle.
export async function showControls(page, { touch = false } = {}) {
    const box = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 3 };
    });
    if (touch) {
        if (!await page.evaluate(() => window.showStatus.controls)) await page.touchscreen.tap(box.x, box.y);
    } else {
        await page.mouse.move(box.x - 3, box.y);
        await page.mouse.move(box.x, box.y);
    }
    await waitFor(page, 'the controls up', () => window.showStatus.controls);
}

// Presses one of the strip's controls by touch or with the mouse, bringing the strip up first
// (and again, should it have gone down before the press).
export async function pressControl(page, selector, { touch = false } = {}) {
    let failure = null;
    for (let attempt = 0; attempt < 5; attempt++) {
        await showControls(page, { touch });
        try {
            if (touch) await page.tap(selector, { timeout: 5000 });
            else await page.click(selector, { timeout: 5000 });
            return;
        } catch (e) {
            failure = e;
        }
    }
    throw failure;
}
