// engines.mjs - the page's tests in each browser engine through one kind of driver.
// Owns: starting Debian's chromium (playwright-core), firefox-esr (puppeteer-core over WebDriver
// BiDi) and WebKitGTK's MiniBrowser (WebKitWebDriver's classic WebDriver, in a window on a
// private Xvfb with a session bus of its own), each given a private PulseAudio server with a
// null sink where pulseaudio is installed, so that it has a sound device and no machine's
// speakers; the driver each gives the tests (load, run a function in the page, click, press,
// move the mouse, resize, screenshot an element, close); the reason an engine cannot be had;
// and the recorder of the page's own errors that the test server puts into index.html.
import { chromium } from 'playwright-core';
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readPng } from '../../scripts/png.mjs';

export const engineNames = ['chromium', 'firefox', 'webkit'];
// ctest's SKIP_RETURN_CODE for the engine tests: the engine or its driver is not installed.
export const skipCode = 77;

const paths = {
    chromium: process.env.CHROMIUM ?? '/usr/bin/chromium',
    firefox: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
    webDriver: '/usr/bin/WebKitWebDriver',
    miniBrowser: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};

const onPath = (name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;

// Why the engine cannot run here, or '' when it can.
export function missing(name) {
    const need = {
        chromium: [[paths.chromium, 'chromium']],
        firefox: [[paths.firefox, 'firefox-esr']],
        webkit: [[paths.webDriver, 'webkit2gtk-driver'], [paths.miniBrowser, 'libwebkit2gtk-4.1-0'],
            ['Xvfb', 'xvfb'], ['dbus-run-session', 'dbus-daemon']],
    }[name];
    const absent = need.filter(([path]) => !(path.startsWith('/') ? existsSync(path) : onPath(path)));
    if (absent.length) return `${absent.map(([, pkg]) => pkg).join(', ')} not installed`;
    if (name === 'firefox' && !existsSync(new URL('./node_modules/puppeteer-core', import.meta.url)))
        return 'puppeteer-core not installed (npm ci in tests/browser)';
    return '';
}

// Records what the page itself reports as going wrong, from its first script on: console.error,
// uncaught errors, rejections no one handled and resources that failed to load (read with
// driver.problems()). The test server puts it at the top of index.html.
export const recorder = `<script>(() => {
  const seen = window.pageProblems = [];
  const error = console.error.bind(console);
  console.error = (...args) => { seen.push('console.error: ' + args.map(String).join(' ')); error(...args); };
  addEventListener('error', (e) => seen.push(e.message ? 'error: ' + e.message
    : 'failed to load: ' + (e.target?.src || e.target?.href || e.target?.tagName)), true);
  addEventListener('unhandledrejection', (e) => seen.push('unhandled rejection: ' + e.reason));
})();</script>`;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A child process in a group of its own, ended with all it started: by stop(), or once this
// process is gone (a test killed at its time-out leaves no server behind). fd3: a file
// descriptor the command gets as its fd 3.
function startGroup(command, args, env, fd3 = 'ignore') {
    const watch = `trap 'trap - EXIT; kill 0' EXIT; "$@" & while kill -0 ${process.pid} 2>/dev/null && ` +
        'kill -0 $! 2>/dev/null; do sleep 1; done';
    const child = spawn('sh', ['-c', watch, 'sh', command, ...args],
        { env, detached: true, stdio: ['ignore', 'ignore', 'ignore', fd3] });
    child.on('error', () => {});
    return {
        child,
        stop: () => {
            try {
                process.kill(-child.pid, 'SIGTERM');
            } catch { /* gone */ }
        },
    };
}

async function freePort() {
    const server = createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// A PulseAudio server of the engine's own with a null sink at the show's rate, or null where
// pulseaudio is not installed. Resolves to { env: { PULSE_SERVER }, stop }.
async function soundServer(dir) {
    if (!onPath('pulseaudio')) return null;
    const socket = join(dir, 'pulse-native');
    const group = startGroup('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
        '--disallow-exit', '--use-pid-file=no', '--disable-shm=yes',
        `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
        '--load=module-null-sink sink_name=speakers rate=48000'],
    { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir });
    for (let n = 0; n < 100 && !existsSync(socket); n++) await pause(50);
    if (!existsSync(socket)) {
        group.stop();
        return null;
    }
    return { env: { PULSE_SERVER: `unix:${socket}` }, stop: group.stop };
}

// The wall clock in milliseconds since the epoch, to the microsecond: the page's own is
// performance.timeOrigin + performance.now() on the same clock.
export const wallMs = () => performance.timeOrigin + performance.now();

// A frame louder than this (of 32,768) is heard: about -54 dB, far above a null sink's
// silence (0) and below the show's quietest notes.
const audibleLevel = 64;
// Audible frames closer than this are one sound.
const joinMs = 20;

// What reaches the engine's speakers: the sound server's null sink recorded as it plays, in
// blocks of 5 ms, and each frame timed by the wall clock when its block arrives. Resolves to
//   heardAfter(t): the wall-clock time of the first audible frame at or after t, or null;
//   quietSince(): the time since the last audible frame (Infinity before the first);
//   stop().
async function listen(server) {
    const recorder = spawn('parec', [`--server=${server}`, '--device=speakers.monitor', '--raw',
        '--format=s16le', '--rate=48000', '--channels=2', '--latency-msec=5']);
    recorder.on('error', () => {});
    const spans = []; // [first, last] wall-clock times of the audible frames, joined
    let started;
    const running = new Promise((resolve) => { started = resolve; });
    recorder.once('exit', () => started());
    recorder.stdout.on('data', (block) => {
        started();
        const arrived = wallMs(), frames = block.length >> 2;
        for (let i = 0; i < frames; i++) {
            const level = Math.max(Math.abs(block.readInt16LE(4 * i)), Math.abs(block.readInt16LE(4 * i + 2)));
            if (level <= audibleLevel) continue;
            const at = arrived - (frames - 1 - i) / 48;
            const last = spans[spans.length - 1];
            if (last && at - last[1] <= joinMs) last[1] = at;
            else spans.push([at, at]);
        }
    });
    await running;
    return {
        heardAfter: (t) => {
            const span = spans.find(([, last]) => last >= t);
            return span ? Math.max(span[0], t) : null;
        },
        quietSince: () => (spans.length ? wallMs() - spans[spans.length - 1][1] : Infinity),
        stop: () => recorder.kill(),
    };
}

// Where no sound server is wanted: one that is not there, so that the engine finds no device
// (neither the machine's nor a server of someone else's).
const noSound = (dir) => ({ PULSE_SERVER: `unix:${join(dir, 'no-such-server')}`, AUDIODEV: 'null' });

// A private X server for WebKit's window, on the first free display; resolves to { display, stop }.
async function xServer(dir) {
    const file = join(dir, 'display');
    const fd = openSync(file, 'w');
    const group = startGroup('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1280x1024x24',
        '-nolisten', 'tcp'], process.env, fd);
    closeSync(fd);
    let display = '';
    for (let n = 0; n < 200 && !display; n++) {
        await pause(25);
        display = readFileSync(file, 'utf8').trim();
    }
    if (!display) {
        group.stop();
        throw new Error('Xvfb gave no display');
    }
    return { display: `:${display}`, stop: group.stop };
}

// Opens the engine: resolves to a driver with
//   goto(url), evaluate(fn, arg) (fn's result, awaited, as JSON), click(selector),
//   clickAt(x, y), press(key) (a KeyboardEvent code: Space, ArrowRight, KeyC...), move(x, y),
//   resize(width, height) (of the page's viewport; null where the engine cannot once it shows a
//   page: open one with the viewport wanted),
//   screenshot(selector) (a PNG buffer; of the whole viewport without a selector), problems()
//   (the recorder's and the engine's console's errors), fullScreenGranted (false where the
//   engine refuses it under automation: the reason in fullScreenRefusal; all three grant it
//   here, headless Firefox too), sound ('device' or 'none'), close().
// options: { sound: true (a private sound server) or false (none at all), viewport, preload (a
// library the engine's processes load first: LD_PRELOAD) }.
export async function openEngine(name, { sound = true, viewport = { width: 1280, height: 800 }, preload } = {}) {
    const dir = mkdtempSync(join(tmpdir(), `web-${name}-`));
    const server = sound ? await soundServer(dir) : null;
    const soundEnv = server?.env ?? noSound(dir);
    const env = { ...process.env, ...soundEnv, ...(preload ? { LD_PRELOAD: preload } : {}) };
    const stops = [() => server?.stop()];
    try {
        const driver = await { chromium: openChromium, firefox: openFirefox, webkit: openWebKit }[name](
            { dir, env, viewport, stops });
        driver.sound = server ? 'device' : 'none';
        driver.listen = server && onPath('parec') ? () => listen(server.env.PULSE_SERVER) : null;
        const close = driver.close;
        driver.close = async () => {
            await close().catch(() => {});
            for (const stop of stops.reverse()) stop();
        };
        return driver;
    } catch (e) {
        for (const stop of stops.reverse()) stop();
        throw e;
    }
}

// Methods that Playwright's and Puppeteer's pages share.
function pageDriver(page, consoleErrors) {
    return {
        goto: async (url) => {
            await page.goto(url);
        },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        click: (selector) => page.click(selector),
        clickAt: (x, y) => page.mouse.click(x, y),
        press: (key) => page.keyboard.press(key),
        move: (x, y) => page.mouse.move(x, y),
        screenshot: async (selector) =>
            Buffer.from(await (selector ? (await page.$(selector)).screenshot() : page.screenshot())),
        problems: async () => [...consoleErrors,
            ...await page.evaluate(() => window.pageProblems ?? []).catch(() => [])],
    };
}

async function openChromium({ env, viewport }) {
    const browser = await chromium.launch({
        executablePath: paths.chromium, env, ignoreDefaultArgs: ['--mute-audio'],
        args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
            '--disable-sync', '--no-first-run', '--autoplay-policy=user-gesture-required'],
    });
    const page = await browser.newPage({ viewport });
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
    return {
        ...pageDriver(page, errors),
        resize: (width, height) => page.setViewportSize({ width, height }),
        fullScreenGranted: true,
        close: () => browser.close(),
    };
}

async function openFirefox({ dir, env, viewport }) {
    const { default: puppeteer } = await import('puppeteer-core');
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: paths.firefox, headless: true, env, dumpio: Boolean(process.env.SHOW_DUMPIO),
        // A call the browser loses (now and then one sent as a page opens) fails in time to be
        // sent again, not after puppeteer's three minutes.
        protocolTimeout: 20000,
        userDataDir: join(dir, 'profile'),
        // A script that runs long on a loaded machine stops for the slow-script question,
        // which no one answers under automation.
        extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false,
            'dom.max_script_run_time': 0 },
    });
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
    return {
        ...pageDriver(page, errors),
        // Over WebDriver BiDi a key is its value: the code's key on a US keyboard.
        press: (code) => page.keyboard.press(keyValue(code)),
        resize: (width, height) => page.setViewport({ width, height }),
        fullScreenGranted: true,
        close: () => browser.close(),
    };
}

// WebDriver's key values for the codes the tests press.
const webDriverKeys = {
    Space: ' ', Escape: '\uE00C', Home: '\uE011', PageUp: '\uE00E', PageDown: '\uE00F',
    ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
    Period: '.', Comma: ',', Enter: '\uE007',
};

const keyValue = (code) => ({ Space: ' ', Period: '.', Comma: ',' })[code] ??
    (/^Key[A-Z]$/.test(code) ? code.slice(3).toLowerCase() : code);

// WebKit's animation frames come here at about 62 Hz, not 60: WebKitGTK times them by a DRM
// device's vblank, and where there is none (this machine's kernel has no DRM) by a thread that
// sleeps 1000 / 60 whole milliseconds, 16 ms, between them. No X server or Wayland compositor
// changes that (under weston's headless backend they come at 62 Hz too): the page does not lock.
async function openWebKit({ dir, env, viewport, stops }) {
    const x = await xServer(dir);
    stops.push(x.stop);
    const port = await freePort();
    const driverProcess = startGroup('dbus-run-session', ['--', paths.webDriver, `--port=${port}`],
        { ...env, DISPLAY: x.display, HOME: dir, XDG_RUNTIME_DIR: dir });
    stops.push(driverProcess.stop);
    const base = `http://127.0.0.1:${port}`;
    const call = async (method, path, body) => {
        const response = await fetch(`${base}${path}`, {
            method, headers: { 'Content-Type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const { value } = await response.json();
        if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${value?.error} ${value?.message}`);
        return value;
    };
    let session = null;
    for (let n = 0; n < 100 && !session; n++) {
        try {
            session = await call('POST', '/session', { capabilities: { alwaysMatch: {
                'webkitgtk:browserOptions': { binary: paths.miniBrowser, args: ['--automation'] } } } });
        } catch (e) {
            if (n === 99) throw e;
            await pause(100);
        }
    }
    const s = `/session/${session.sessionId}`;
    const element = async (selector) =>
        Object.values(await call('POST', `${s}/element`, { using: 'css selector', value: selector }))[0];
    const actions = (list) => call('POST', `${s}/actions`, { actions: list });
    const pointer = (steps) => actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: steps }]);
    const evaluate = async (fn, arg) => {
        const result = await call('POST', `${s}/execute/async`, {
            script: `const done = arguments[arguments.length - 1];
                Promise.resolve().then(() => (${fn})(arguments[0]))
                    .then((value) => done({ value: value === undefined ? null : value }),
                          (e) => done({ error: String(e && e.stack || e) }));`,
            args: [arg ?? null],
        });
        if (result?.error) throw new Error(result.error);
        return result?.value;
    };
    // The window's outer size for a viewport of this size: the window's frame taken into account.
    const resize = async (width, height) => {
        await call('POST', `${s}/window/rect`, { width, height });
        const inner = await evaluate(() => [innerWidth, innerHeight]);
        const rect = await call('GET', `${s}/window/rect`);
        await call('POST', `${s}/window/rect`,
            { width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
    };
    await call('POST', `${s}/timeouts`, { script: 120000 });
    await resize(viewport.width, viewport.height);
    return {
        goto: (url) => call('POST', `${s}/url`, { url }),
        evaluate,
        click: async (selector) => call('POST', `${s}/element/${await element(selector)}/click`, {}),
        clickAt: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 },
            { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]),
        move: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0 }]),
        press: (code) => {
            const value = webDriverKeys[code] ?? keyValue(code);
            return actions([{ type: 'key', id: 'keyboard',
                actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
        },
        // Resizing MiniBrowser's window through WebKitWebDriver once it shows a page does not
        // return here: a window of the size wanted is opened instead.
        resize: null,
        screenshot: async (selector) => Buffer.from(await call('GET',
            selector ? `${s}/element/${await element(selector)}/screenshot` : `${s}/screenshot`), 'base64'),
        problems: () => evaluate(() => window.pageProblems ?? []),
        fullScreenGranted: true,
        close: () => call('DELETE', s),
    };
}

// WCAG's contrast of two sRGB colours.
function contrast(a, b) {
    const lum = (c) => c.map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
        .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
}

// The part of a screenshot under a box of CSS pixels.
function crop(png, r, ratio) {
    const left = Math.round(r.left * ratio), top = Math.round(r.top * ratio);
    const width = Math.round(r.width * ratio), height = Math.round(r.height * ratio);
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; y++)
        png.rgb.copy(rgb, 3 * y * width, 3 * ((top + y) * png.width + left), 3 * ((top + y) * png.width + left + width));
    return { width, height, rgb };
}

// The contrast of a control's text colour against its background as drawn (its most common
// colour: an engine's native box may ignore the page's background, never its text colour).
function drawnContrast(png, text) {
    const counts = new Map();
    for (let i = 0; i < png.rgb.length; i += 3) {
        const key = png.rgb.slice(i, i + 3).join(',');
        counts.set(key, (counts.get(key) ?? 0) + 1);
    }
    const background = [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
    return { ratio: contrast(background, text), background };
}

// The chapter menu's text against its background as this engine draws it, with the controls
// up: { ratio, text, background, shot (the viewport's PNG) }. Cut from the whole viewport's
// screenshot (WebKitWebDriver's of one element comes back blank).
export async function chapterMenuContrast(driver) {
    const shot = await driver.screenshot();
    const [text, r, ratio] = await driver.evaluate(() => {
        const menu = document.getElementById('chapters');
        const b = menu.getBoundingClientRect();
        return [getComputedStyle(menu).color.match(/\d+/g).slice(0, 3).map(Number),
            { left: b.left, top: b.top, width: b.width, height: b.height }, devicePixelRatio];
    });
    const drawn = drawnContrast(crop(readPng(shot), r, ratio), text);
    return { ...drawn, text, shot };
}
