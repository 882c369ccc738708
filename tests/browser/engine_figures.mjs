// engine_figures.mjs - the page's figures in one engine (a benchmark, not a test): how soon the
// sound comes back after Space resumes the show (from the key's event to the first audible
// frame at the speakers of the engine's private sound server, and how far the page's own
// figure, showStatus.audioStartedMs, is from that),
// and how the pictures of 20 s from scene 14 met the refreshes at the screen's own rate
// (showStatus.display): pictures shown twice or never, apart from those lost at refreshes the
// browser itself missed, a second; and the chapter menu's text contrast as the engine draws it.
//   SHOW_WEB_SITE=build/test/web-site SHOW_BINARY_DIR=build/test \
//     node tests/browser/engine_figures.mjs chromium|firefox|webkit [--vblank-grid]
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chapterMenuContrast, missing, openEngine } from './engines.mjs';
import { serve, siteDir } from './web_harness.mjs';

const engine = process.argv[2];
// --vblank-grid: WebKitGTK's animation frames on an exact 60 Hz grid, as a DRM vblank would give
// them (this machine has none: they come every 16 ms, at 62 Hz).
const vblankGrid = process.argv.includes('--vblank-grid');
const absent = missing(engine);
if (absent) {
    console.log(`${engine}: ${absent}`);
    process.exit(0);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(driver, fn, arg, tries = 1200) {
    for (let n = 0; n < tries; n++) {
        if (await driver.evaluate(fn, arg).catch(() => false)) return true;
        await pause(25);
    }
    return false;
}

const server = await serve(siteDir);
let preload;
if (vblankGrid) {
    preload = join(mkdtempSync(join(tmpdir(), 'vblank-')), 'vblank_grid.so');
    execFileSync('c++', ['-O2', '-shared', '-fPIC', '-o', preload,
        fileURLToPath(new URL('./vblank_grid.cpp', import.meta.url)), '-ldl']);
}
const driver = await openEngine(engine, { preload });
await driver.goto(`${server.url}?start=s14`);
await until(driver, () => window.showStatus?.ready && !document.getElementById('start').disabled);
await driver.evaluate(() => {
    addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true);
});
await driver.click('#prompt');
await until(driver, () => window.showStatus.display.pictures > 0);

await pause(1000);
const before = await driver.evaluate(() => ({ ...window.showStatus.display, at: performance.now() }));
await pause(20000);
const after = await driver.evaluate(() => ({ ...window.showStatus.display, at: performance.now() }));
const seconds = (after.at - before.at) / 1000;
const delta = (key) => after[key] - before[key];
// A refresh the browser did not call back for loses the picture due then (droppedAtMissed):
// the browser's, not the pacing's. The looser figure takes one fault off for every refresh
// missed, whether it cost a picture or not.
const faults = delta('repeated') + delta('dropped') - delta('droppedAtMissed');
const looser = Math.max(0, delta('repeated') + delta('dropped') - delta('missedRefreshes'));
console.log(`${engine}: display ${after.hz.toFixed(2)} Hz ${after.locked ? 'locked to' : 'not locked to'} ` +
    `the page's ${after.screenHz.toFixed(2)} Hz; over ${seconds.toFixed(1)} s from scene 14: pictures ` +
    `${delta('pictures')}, shown twice ${delta('repeated')}, never shown ${delta('dropped')} ` +
    `(${delta('droppedAtMissed')} at a refresh after one the browser missed); refreshes missed ` +
    `${delta('missedRefreshes')}; ` +
    `${(faults / seconds).toFixed(2)} a second shown twice or never, apart from those lost at the ` +
    `missed (${(looser / seconds).toFixed(2)} with one off for every refresh missed)`);

// Each resume timed from the key's event in the page to the first audible frame at the
// sound server's speakers, and the page's own figure of the same (the output's time of the
// first sample, mapped onto the page's clock) set against it.
const ear = await driver.listen?.();
const resumes = [], pageErrors = [];
for (let n = 0; ear && n < 6; n++) {
    await driver.press('Space');
    await until(driver, () => window.showStatus.paused);
    for (let w = 0; w < 200 && ear.quietSince() < 500; w++) await pause(25);
    await driver.press('Space');
    await until(driver, () => window.showStatus.audioStartedMs > window.keyAt - 1000, undefined, 200);
    const key = await driver.evaluate(() => performance.timeOrigin + window.keyAt);
    let heard = null;
    for (let w = 0; w < 80 && heard === null; w++) {
        heard = ear.heardAfter(key);
        if (heard === null) await pause(25);
    }
    if (heard === null) continue;
    resumes.push(heard - key);
    const said = await driver.evaluate(() => performance.timeOrigin + window.showStatus.audioStartedMs);
    pageErrors.push(said - heard);
    await pause(600);
}
ear?.stop();
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const list = (values) => values.map((ms) => ms.toFixed(0)).join(', ');
const lead = await driver.evaluate(() => window.showStatus.soundLeadMs);
console.log(ear ? `${engine}: resume to sound at the speakers: median ${median(resumes)?.toFixed(0)} ms of ` +
    `${list(resumes)} ms; the page's own figure off by ${list(pageErrors)} ms (the output's latency as ` +
    `the context reports it ${(lead - 60).toFixed(0)} ms)` : `${engine}: no sound server to listen to`);

await driver.goto(`${server.url}?start=1100&paused`);
await until(driver, () => window.showStatus?.paused && !document.getElementById('chapters').disabled);
const r = await driver.evaluate(() => {
    const b = document.getElementById('picture').getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 3 };
});
await driver.move(r.x - 3, r.y);
await driver.move(r.x, r.y);
await until(driver, () => window.showStatus.controls &&
    getComputedStyle(document.getElementById('strip')).opacity === '1');
const menu = await chapterMenuContrast(driver);
console.log(`${engine}: the chapter menu's text ${menu.text} on ${menu.background}: contrast ` +
    `${menu.ratio.toFixed(2)}:1`);
await driver.close();
await server.close();
