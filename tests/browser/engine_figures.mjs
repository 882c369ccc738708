// engine_figures.mjs - the page's figures in one engine (a benchmark, not a test): how soon the
// sound comes back after Space resumes the show (from the key's event to the first samples at
// the output, as the page maps the audio context's time onto its own: showStatus.audioStartedMs),
// and how the pictures of 20 s from scene 14 met the refreshes at the screen's own rate
// (showStatus.display): pictures shown twice or never, apart from those lost at refreshes the
// browser itself missed, a second; and the chapter menu's text contrast as the engine draws it.
//   SHOW_WEB_SITE=build/test/web-site SHOW_BINARY_DIR=build/test \
//     node tests/browser/engine_figures.mjs chromium|firefox|webkit
import { chapterMenuContrast, missing, openEngine } from './engines.mjs';
import { serve, siteDir } from './web_harness.mjs';

const engine = process.argv[2];
const absent = missing(engine);
if (absent) {
    console.log(`${engine}: ${absent}`);
    process.exit(0);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(driver, fn, arg) {
    for (let n = 0; n < 1200; n++) {
        if (await driver.evaluate(fn, arg).catch(() => false)) return true;
        await pause(25);
    }
    return false;
}

const server = await serve(siteDir);
const driver = await openEngine(engine);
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

const resumes = [];
for (let n = 0; n < 6; n++) {
    await driver.press('Space');
    await until(driver, () => window.showStatus.paused);
    await pause(800);
    await driver.press('Space');
    const heard = await until(driver, () => window.showStatus.audioStartedMs > window.keyAt);
    if (heard) resumes.push(await driver.evaluate(() => window.showStatus.audioStartedMs - window.keyAt));
    await pause(600);
}
const sorted = [...resumes].sort((a, b) => a - b);
const lead = await driver.evaluate(() => window.showStatus.soundLeadMs);
console.log(`${engine}: resume to sound at the output: median ${sorted[sorted.length >> 1]?.toFixed(0)} ms of ` +
    `${resumes.map((ms) => ms.toFixed(0)).join(', ')} ms (sound ${driver.sound}; of which the output's ` +
    `latency as the context reports it ${(lead - 60).toFixed(0)} ms, and the page's lead of 60 ms)`);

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
