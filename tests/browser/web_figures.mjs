// web_figures.mjs - the web build's figures (a benchmark, not a test): the download size of the
// module gzip-compressed, the time from the click to the first picture, chromium's CPU while
// the show plays, and the whole show offline in WebAssembly against the native build; with
// the argument "seeks", only the times of 40 seeks to random places (keys and clicks on the
// timeline bar, paused and playing), the dropouts counted meanwhile and the page's memory;
// with "previews", only the times of 40 previews at random places on the bar (paused, then
// playing); with "looks", only chromium's CPU in each look; with "pacing", only how the
// pictures of 60 s from scene 14 met the page's refreshes, silent and with sound. The CPU is
// given by process and thread, with the controls down and with them up.
//   SHOW_WEB_SITE=build/test/web-site SHOW_WEB_BUILD=build/test/web-wasm SHOW_BINARY_DIR=build/test \
//     node tests/browser/web_figures.mjs [seeks|previews|looks]
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { binaryDir, launch, serve, siteDir, waitFor } from './web_harness.mjs';

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

if (process.argv[2] === 'seeks') {
    await seekFigures();
    process.exit(0);
}
if (process.argv[2] === 'previews') {
    await previewFigures();
    process.exit(0);
}
if (process.argv[2] === 'looks') {
    await lookFigures();
    process.exit(0);
}

// Chromium's CPU over 20 s of the show playing in each look, in a 1366x768 window (sharp keeps
// 3x; smooth and crt fill 1024x768 through the module's picture stage).
async function lookFigures() {
    const server = await serve(siteDir);
    const browser = await launch();
    for (const look of ['sharp', 'smooth', 'crt']) {
        const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
        await page.goto(`${server.url}?look=${look}`);
        await waitFor(page, 'the prompt', () => document.getElementById('prompt-text').textContent.startsWith('Click'));
        await page.click('#prompt');
        await new Promise((resolve) => setTimeout(resolve, 2000));
        const figure = await cpuWhile(20000);
        const status = await page.evaluate(() => window.showStatus);
        // (describe() is defined below the figures that run first.)
        console.log(`look ${look} (${status.layout.width}x${status.layout.height}): ` +
            `${figure.all.toFixed(1)}% of one core (` +
            figure.threads.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') + ')');
        await page.close();
    }
    await browser.close();
    await server.close();
}

// Previews as the page's status has them (from the pointer's move onto the bar to the preview
// on its canvas), 40 places along the bar, the first half paused and the second playing.
async function previewFigures() {
    const server = await serve(siteDir);
    const browser = await launch();
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    await page.goto(`${server.url}?start=3000&paused&scale=3`);
    await waitFor(page, 'paused', () => window.showStatus?.paused && window.showStatus.tick >= 3000);
    await page.waitForTimeout(Number(process.env.SETTLE_MS ?? 0));
    const box = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    let seed = 54321;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (let n = 0; n < 40; n++) {
        if (n === 20) await page.keyboard.press('Space');
        const count = await page.evaluate(() => window.showStatus.previews.count);
        await page.mouse.move(box.left + box.width / 2, box.top + 200);
        await page.mouse.move(box.left + 8 + random() * (box.width - 16), box.top + box.height - 10);
        await waitFor(page, `preview ${n + 1}`, (c) => window.showStatus.previews.count > c, count, 10000)
            .catch(() => {}); // the place of the one before, to the tick
        await page.waitForTimeout(150);
    }
    const { previews } = await page.evaluate(() => window.showStatus);
    console.log(`previews on the page: ${previews.count}, median ${previews.medianMs.toFixed(1)} ms, ` +
        `slowest ${previews.slowestMs.toFixed(1)} ms`);
    await browser.close();
    await server.close();
}

if (process.argv[2] === 'pacing') {
    await pacingFigures();
    process.exit(0);
}

// The page's display figures (showStatus.display) after 60 s of the show from scene 14, where
// the picture changes at nearly every retrace: pictures made, drawn, never drawn, refreshes
// that showed a picture again past its share, and refreshes the page was not called back for
// (the browser's thread or the machine missed them).
async function pacingFigures() {
    const server = await serve(siteDir);
    const browser = await launch();
    for (const sound of [false, true]) {
        const page = await browser.newPage();
        await page.goto(`${server.url}?start=s14${sound ? '' : '&silent'}`);
        await waitFor(page, 'the start prompt', () =>
            document.getElementById('prompt-text').textContent.startsWith('Click'));
        await page.click('#prompt');
        await waitFor(page, 'playing', () => window.showStatus.display.pictures > 0);
        await page.waitForTimeout(60000);
        const status = await page.evaluate(() => window.showStatus);
        const d = status.display;
        console.log(`${sound ? 'with sound' : 'silent'}: display ${d.hz} Hz ` +
            `${d.locked ? 'locked to' : 'not locked to'} the page's ${d.screenHz.toFixed(2)} Hz; ` +
            `pictures ${d.pictures}, drawn ${d.drawn}, never drawn ${d.dropped} ` +
            `(${d.droppedAtMissed} of them at a refresh after one the page missed), ` +
            `shown again ${d.repeated}; refreshes missed by the page ${d.missedRefreshes}; ` +
            `sound dropouts ${status.audioDropouts}`);
        await page.close();
    }
    await browser.close();
    await server.close();
}

// Seeks as the page's status has them (from the key or the click to the new picture on
// screen), and the memory of the page: the WebAssembly heap and chromium's JS heap.
async function seekFigures() {
    const server = await serve(siteDir);
    const browser = await launch();
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    await page.goto(`${server.url}?start=3000&paused&scale=3`);
    await waitFor(page, 'paused', () => window.showStatus?.paused && window.showStatus.tick >= 3000);
    // SETTLE_MS: time for the keyframes to be built in the page's spare time before the seeks.
    await page.waitForTimeout(Number(process.env.SETTLE_MS ?? 0));
    const box = await page.evaluate(() => {
        const r = document.getElementById('picture').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    let seed = 12345;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Comma', 'Period'];
    const memory = [];
    for (let n = 0; n < 40; n++) {
        if (n === 20) await page.keyboard.press('Space'); // the second half while playing
        const count = await page.evaluate(() => window.showStatus.seeks.count);
        if (n % 2) {
            await page.mouse.move(box.left + 8 + random() * (box.width - 16), box.top + box.height - 200);
            await page.mouse.click(box.left + 8 + random() * (box.width - 16), box.top + box.height - 10);
        } else {
            await page.keyboard.press(keys[Math.floor(random() * keys.length)]);
        }
        await waitFor(page, `seek ${n + 1}`, (c) => window.showStatus.seeks.count > c, count, 10000)
            .catch(() => {}); // a key with nowhere to go (Page Up at the start) seeks nothing
        await page.waitForTimeout(150);
        memory.push(await page.evaluate(() => ({ heap: window.showStatus.heapBytes,
            js: performance.memory?.usedJSHeapSize ?? 0 })));
    }
    await page.waitForTimeout(3000);
    const status = await page.evaluate(() => window.showStatus);
    const mib = (n) => `${(n / 1048576).toFixed(1)} MiB`;
    console.log(`seeks on the page: ${status.seeks.count}, median ${status.seeks.medianMs.toFixed(1)} ms, ` +
        `slowest ${status.seeks.slowestMs.toFixed(1)} ms; ${status.audioDropouts} dropouts counted ` +
        `over the 20 seeks while playing`);
    console.log(`page memory: WebAssembly heap ${mib(Math.max(...memory.map((m) => m.heap)))} at most ` +
        `(${mib(status.heapBytes)} at the end), JS heap ${mib(Math.max(...memory.map((m) => m.js)))} at most`);
    await browser.close();
    await server.close();
}

// Download size.
let moduleBytes = 0, pageBytes = 0;
for (const name of readdirSync(siteDir)) {
    if (!/\.(wasm|js|mjs|html)$/.test(name)) continue;
    const size = gzipSync(readFileSync(join(siteDir, name)), { level: 9 }).length;
    if (name.startsWith('show-web.')) moduleBytes += size;
    else pageBytes += size;
}
const content = ['data', 'eek2.mod'].map((n) => gzipSync(readFileSync(join(siteDir, 'content', n))).length);
console.log(`download, gzip -9: show-web.wasm + show-web.js ${kib(moduleBytes)}; ` +
    `the page's own files ${kib(pageBytes)}; content ${kib(content[0] + content[1])}`);

// Seconds of CPU used by the processes under `root` (not counting root itself): chromium's,
// started by this script; by thread too, named by the process's type and the thread's name.
function cpuSeconds(root) {
    const children = new Map();
    for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
        try {
            const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const parent = Number(fields[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(Number(pid));
        } catch { /* gone */ }
    }
    let total = 0;
    const threads = new Map();
    const walk = (pid) => {
        for (const child of children.get(pid) ?? []) {
            let type = 'browser';
            try {
                type = /--type=([\w-]+)/.exec(readFileSync(`/proc/${child}/cmdline`, 'utf8'))?.[1] ?? 'browser';
                for (const task of readdirSync(`/proc/${child}/task`)) {
                    const stat = readFileSync(`/proc/${child}/task/${task}/stat`, 'utf8');
                    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
                    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
                    const cpu = (Number(fields[11]) + Number(fields[12])) / 100; // USER_HZ
                    const key = `${type}/${name.replace(/\d+$/, '')}`;
                    threads.set(key, (threads.get(key) ?? 0) + cpu);
                    total += cpu;
                }
            } catch { /* gone */ }
            walk(child);
        }
    };
    walk(root);
    return { total, threads };
}

// CPU over `ms` of wall time while `during` runs, as % of one core: in all, and by thread.
async function cpuWhile(ms, during = async () => {}) {
    const before = cpuSeconds(process.pid), t0 = performance.now();
    const until = t0 + ms;
    await during(until);
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, until - performance.now())));
    const after = cpuSeconds(process.pid), seconds = (performance.now() - t0) / 1000;
    const share = (a, b) => 100 * (a - b) / seconds;
    const threads = [...after.threads].map(([k, v]) => [k, share(v, before.threads.get(k) ?? 0)])
        .filter(([, v]) => v >= 0.2).sort((x, y) => y[1] - x[1]);
    return { all: share(after.total, before.total), threads };
}

const describe = (figure) => `${figure.all.toFixed(1)}% of one core (` +
    figure.threads.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') + ')';

const server = await serve(siteDir);
const browser = await launch();
const clickTimes = [];
for (let run = 0; run < 5; run++) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await waitFor(page, 'the prompt', () => document.getElementById('prompt-text').textContent.startsWith('Click'));
    await page.click('#prompt');
    await waitFor(page, 'the first picture', () => window.showStatus.firstPictureMs !== null);
    clickTimes.push(await page.evaluate(() => window.showStatus.firstPictureMs));
    await page.close();
}
console.log(`click to first picture: median ${median(clickTimes).toFixed(1)} ms of ` +
    `${clickTimes.map((t) => t.toFixed(1)).join(', ')}`);

const page = await browser.newPage();
await page.goto(server.url);
await waitFor(page, 'the prompt', () => document.getElementById('prompt-text').textContent.startsWith('Click'));
await page.click('#prompt');
await new Promise((resolve) => setTimeout(resolve, 2000));
const quiet = await cpuWhile(20000);
let status = await page.evaluate(() => window.showStatus);
console.log(`chromium while the show plays (20 s, all its processes): ${describe(quiet)}; ` +
    `sound ${status.sound}, ${status.audioDropouts} dropouts, tick ${status.tick}`);
// The pointer moving over the picture every half second keeps the bar and the strip up.
const box = await page.evaluate(() => {
    const r = document.getElementById('picture').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
});
const moving = await cpuWhile(20000, async (until) => {
    for (let n = 0; performance.now() < until - 500; n++) {
        await page.mouse.move(box.x + (n % 2 ? 20 : -20), box.y);
        await new Promise((resolve) => setTimeout(resolve, 500));
    }
});
status = await page.evaluate(() => window.showStatus);
console.log(`the same with the controls up (the pointer moving): ${describe(moving)}; ` +
    `${status.audioDropouts} dropouts, bar ${status.bar}`);
await browser.close();
await server.close();

// The whole show offline: the same program natively and in WebAssembly under node.
const args = [join(binaryDir, 'content/data'), join(binaryDir, 'content/eek2.mod')];
const secondsOf = (output) => Number(/seconds (\S+)/.exec(output)[1]);
const without = (output) => output.replace(/seconds .*\n/, '');
const native = execFileSync(join(binaryDir, 'tests/browser/show-digests'), args, { encoding: 'utf8' });
const wasm = execFileSync('node', ['--no-experimental-fetch',
    join(process.env.SHOW_WEB_BUILD, 'show-digests.js'), ...args], { encoding: 'utf8' });
console.log(`whole show offline with sound: native ${secondsOf(native).toFixed(2)} s, ` +
    `wasm in node ${secondsOf(wasm).toFixed(2)} s, ratio ${(secondsOf(wasm) / secondsOf(native)).toFixed(2)}; ` +
    `digests ${without(native) === without(wasm) ? 'equal' : 'DIFFER'}`);
