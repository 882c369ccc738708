// The viewer's own files, given through the page's file picker, get the native program's
// checks: a damaged "data" shows the native program's one-line message on the page, and with
// no "eek2.mod" to read the show plays without music, with the native warning line.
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
    { what: 'a data file cut short', data: goodData.subarray(0, 100000) },
    { what: 'an empty data file', data: Buffer.alloc(0) },
];

test('damaged data, and no module', async (t) => {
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
                await page.setInputFiles('#file-picker', { name: 'data', mimeType: 'application/octet-stream', buffer: c.data });
                await waitFor(page, 'the show ended', () => window.showStatus.ended);
                const shown = await page.evaluate(() => ({
                    message: document.getElementById('message').textContent,
                    status: window.showStatus,
                    prompt: !document.getElementById('prompt').hidden,
                }));
                assert.equal(shown.message, native.lines[0]);
                assert.equal(shown.status.exitCode, 1);
                assert.ok(shown.prompt, 'the page offers to try again');
            } finally {
                await page.close();
            }
        });
    }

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
