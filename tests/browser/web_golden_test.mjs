// The whole show rendered offline by the WebAssembly build (in node) gives the golden digests
// of the native build: the chosen frames of tests/golden/frames.txt and the pictures and sound
// of tests/golden/show.txt.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { binaryDir, sourceDir } from './web_harness.mjs';

function goldenLines(name) {
    return readFileSync(join(sourceDir, 'tests/golden', name), 'utf8').split('\n')
        .filter((line) => line && !line.startsWith('#')).map((line) => line.split(/\s+/));
}

test('the wasm build renders the golden show', () => {
    const frames = goldenLines('frames.txt');
    const show = goldenLines('show.txt');
    const output = execFileSync('node', ['--no-experimental-fetch',
        join(process.env.SHOW_WEB_BUILD, 'show-digests.js'),
        join(binaryDir, 'content/data'), join(binaryDir, 'content/eek2.mod'),
        frames.map(([tick]) => tick).join(',')], { encoding: 'utf8', maxBuffer: 1 << 24 });
    const found = new Map(output.split('\n').filter((l) => l).map((l) => l.split(' ')));
    assert.ok(frames.length > 40 && show.length > 40, 'the golden files were read');
    const wrong = [];
    for (const [tick, digest, ...note] of frames)
        if (found.get(`tick-${tick}`) !== digest)
            wrong.push(`tick ${tick} (${note.join(' ')}): ${found.get(`tick-${tick}`)} instead of ${digest}`);
    for (const [key, value] of show)
        if (found.get(key) !== value) wrong.push(`${key}: ${found.get(key)} instead of ${value}`);
    assert.deepEqual(wrong, []);
});
