// The page's captions by the show's rule: over a table of rooms, from a phone held upright to a
// wide, low window, web/layout.mjs puts the captions in the box, at the size and in the place
// the show's own rule (captions/caption_layout.h, which the window follows) gives for the same
// room and picture, with the rule's figures as the show's module hands them to the page.
// Usage: node caption_rule_test.mjs PATH_TO_CAPTION_LAYOUT_PRINT
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { infoHeight, layOut } from '../../web/layout.mjs';

const printer = process.argv[2];
const rooms = [
    { name: 'phone upright 390x844', width: 390, height: 844, ratio: 3 },
    { name: 'phone on its side 844x390', width: 844, height: 390, ratio: 3 },
    { name: '1280x800', width: 1280, height: 800 },
    { name: '1280x1024 full screen', width: 1280, height: 1024 },
    { name: '1100x700', width: 1100, height: 700 },
    { name: '200x150', width: 200, height: 150 },
    { name: 'wide 1920x600', width: 1920, height: 600 },
    { name: '1920x1080', width: 1920, height: 1080 },
    { name: '800x600', width: 800, height: 600 },
    { name: '2560x600', width: 2560, height: 600 },
    { name: 'a tall window 960x1400', width: 960, height: 1400 },
];

test('the page lays its captions out by the show\'s rule', () => {
    const rule = JSON.parse(execFileSync(printer, ['--constants'], { encoding: 'utf8' }));
    const laid = rooms.map((r) => layOut({ room: r, ratio: r.ratio ?? 1, captions: true, captionRule: rule }));
    const input = laid.map(({ picture }, i) => [rooms[i].width, rooms[i].height, picture.left, picture.top,
        picture.width, picture.height, infoHeight].join(' ')).join('\n') + '\n';
    const show = execFileSync(printer, [], { input, encoding: 'utf8' }).trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(show.length, rooms.length);
    const places = new Set();
    rooms.forEach((r, i) => {
        const page = laid[i].caption;
        const want = show[i];
        console.log(`figure: ${r.name}: captions ${page.place}, ${page.fontSize} px glyphs on the ` +
            `${laid[i].picture.height.toFixed(1)}-px picture`);
        assert.equal(page.place, want.place, r.name);
        assert.equal(page.fontSize, want.fontSize, r.name);
        for (const side of ['left', 'top', 'width', 'height'])
            assert.ok(Math.abs(page[side] - want[side]) < 1e-9, `${r.name}: ${side} ${page[side]}, the show's ${want[side]}`);
        assert.ok(page.fontSize >= 14 && page.fontSize >= 0.025 * laid[i].picture.height, r.name);
        places.add(page.place);
    });
    assert.deepEqual([...places].sort(), ['below', 'beside', 'over'], 'the table meets every place');
});
