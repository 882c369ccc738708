// The viewer's own files, given through the page's file picker, get the native program's
// checks: a damaged "data" shows the native program's reason on the page, said of the
// visitor's own file by its name, and the page offers the show that came with it, which then
// plays; a file that is no module at all, given as the music, is named as such and the show
// plays silent; one whose signature the player does not know gets the native warning line and
// plays on; with no "eek2.mod" to read the show plays without music, with the native
// warning line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binaryDir, launch, serve, siteDir, waitFor } from './web_harness.mjs';

// What the native program says on stderr about these files, named "data" and "eek2.mod" in its
// current directory (offline, which needs no display).
function nativeSays(files) {
    const dir = mkdtempSync(join(tmpdir(), 'web-files-'));
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    const run = spawnSync(join(binaryDir, 'show'), ['--frames', join(dir, 'out'), '--at', '0'],
        { cwd: dir, encoding: 'utf8' });
    return { status: run.status, lines: run.stderr.split('\n').filter((l) => l) };
}

const goodData = readFileSync(join(binaryDir, 'content/data'));
const goodModule = readFileSync(join(binaryDir, 'content/eek2.mod'));

const cases = [
    { what: 'a data file cut short', name: 'my-pictures.bin', data: goodData.subarray(0, 100000) },
    { what: 'an empty data file', name: 'data', data: Buffer.alloc(0) },
];
// The first bytes of a PNG picture and its header, then zeros.
const pngBytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D]),
    Buffer.from('IHDR'), Buffer.alloc(4000)]);

test('damaged data, no module, and a module that is not one', async (t) => {
    const server = await serve(siteDir);
    const browser = await launch();
    t.after(async () => {
        await browser.close();
        await server.close();
    });
    for (const c of cases) {
        await t.test(c.what, async () => {
            const native = nativeSays({ data: c.data, 'eek2.mod': goodModule });
            assert.equal(native.status, 1, 'the native program refuses it');
            assert.equal(native.lines.length, 1, `one line: ${native.lines.join(' | ')}`);
            const page = await browser.newPage();
            try {
                await page.goto(server.url);
                await waitFor(page, 'the start prompt', () => !document.getElementById('prompt').hidden &&
                    document.getElementById('prompt-text').textContent.startsWith('Click'));
                await page.setInputFiles('#file-picker', { name: c.name, mimeType: 'application/octet-stream', buffer: c.data });
                await waitFor(page, 'the show ended', () => window.showStatus.ended);
                const shown = await page.evaluate(() => ({
                    message: document.getElementById('message').textContent,
                    status: window.showStatus,
                    prompt: !document.getElementById('prompt').hidden,
                    offer: document.getElementById('prompt-text').textContent,
                }));
                const reason = native.lines[0].replace(/^show: data file "data": /, '');
                assert.notEqual(reason, native.lines[0], `the native line names the data file: ${native.lines[0]}`);
                assert.equal(shown.message, `Your file "${c.name}" is not the show's pictures: ${reason}.`);
                assert.equal(shown.status.error, native.lines[0], 'showStatus.error: the native line');
                assert.equal(shown.status.exitCode, 1);
                assert.ok(shown.prompt, 'the prompt is up');
                assert.equal(shown.offer, 'Play the show that came with the page');
                await page.click('#start');
                await waitFor(page, 'the page\'s own show playing', () => window.showStatus.running &&
                    window.showStatus.tick > 60 && !window.showStatus.ended);
                const after = await page.evaluate(() => ({ status: window.showStatus,
                    message: document.getElementById('message').textContent }));
                assert.equal(after.status.error, '');
                assert.equal(after.message, '', 'the message is gone');
            } finally {
                await page.close();
            }
        });
    }

    await t.test('a picture given as the music: said so, and the show plays silent', async () => {
        const page = await browser.newPage();
        try {
            await page.goto(server.url);
            await waitFor(page, 'the start prompt', () =>
                document.getElementById('prompt-text').textContent.startsWith('Click'));
            await page.setInputFiles('#file-picker', { name: 'tune.mod', mimeType: 'audio/x-mod', buffer: pngBytes });
            await waitFor(page, 'two seconds of the show heard', () => window.showStatus.audioSeconds > 2);
            const shown = await page.evaluate(() => ({
                warning: document.getElementById('warning').textContent, status: window.showStatus }));
            assert.equal(shown.warning, 'Your file "tune.mod" is not a music module the show can play; ' +
                'the show plays without music.');
            assert.equal(shown.status.ended, false);
            assert.ok(shown.status.tick > 100, `the show went on to tick ${shown.status.tick}`);
            assert.equal(shown.status.audioPeak, 0, 'nothing is heard');
        } finally {
            await page.close();
        }
    });

    await t.test('a module whose signature the player does not know: the native warning, and it plays on', async () => {
        const unknown = Buffer.from(goodModule);
        unknown.write('M!K!', 1080, 'latin1');
        const native = nativeSays({ data: goodData, 'eek2.mod': unknown });
        const warnings = native.lines.filter((l) => l.startsWith('warning:'));
        assert.equal(native.status, 0);
        assert.equal(warnings.length, 1, `the native warning: ${native.lines.join(' | ')}`);
        assert.match(warnings[0], /signature "M!K!" is not one the player knows/);
        const page = await browser.newPage();
        try {
            await page.goto(server.url);
            await waitFor(page, 'the start prompt', () =>
                document.getElementById('prompt-text').textContent.startsWith('Click'));
            await page.setInputFiles('#file-picker', { name: 'tune.mod', mimeType: 'audio/x-mod', buffer: unknown });
            await waitFor(page, 'two seconds of the show heard', () => window.showStatus.audioSeconds > 2);
            const shown = await page.evaluate(() => ({
                warning: document.getElementById('warning').textContent, status: window.showStatus }));
            assert.equal(shown.warning, warnings[0]);
            assert.equal(shown.status.ended, false);
            assert.ok(shown.status.tick > 100, `the show went on to tick ${shown.status.tick}`);
        } finally {
            await page.close();
        }
    });

    await t.test('no module to read: a silent show with a warning line', async () => {
        const native = nativeSays({ data: goodData });
        const warnings = native.lines.filter((l) => l.startsWith('warning:'));
        assert.equal(native.status, 0);
        assert.equal(warnings.length, 1, `the native warning: ${native.lines.join(' | ')}`);
        // A site whose module cannot be fetched gives the show none.
        const noModule = await serve(siteDir, { missing: ['/content/eek2.mod'] });
        const page = await browser.newPage();
        try {
            await page.goto(noModule.url);
            await waitFor(page, 'the start prompt', () =>
                document.getElementById('prompt-text').textContent.startsWith('Click'));
            await page.click('#prompt');
            await waitFor(page, 'two seconds of the show heard', () => window.showStatus.audioSeconds > 2);
            const shown = await page.evaluate(() => ({
                warning: document.getElementById('warning').textContent,
                message: document.getElementById('message').textContent,
                status: window.showStatus,
            }));
            assert.equal(shown.warning, warnings[0]);
            assert.equal(shown.message, '');
            assert.equal(shown.status.ended, false);
            assert.ok(shown.status.tick > 100, `the show went on to tick ${shown.status.tick}`);
            assert.equal(shown.status.audioPeak, 0, 'nothing is heard');
        } finally {
            await page.close();
            await noModule.close();
        }
    });
});
