// web-icons.mjs - the web page's icons (favicon, home screen, Media Session artwork), drawn
// from one of the show's own pictures: its middle square, scaled sharply (each picture pixel
// repeated up to a whole multiple at least as large, then averaged down to the icon's size).
// Usage: node scripts/web-icons.mjs PICTURE.png OUTDIR [SIZE,SIZE...]  (writes icon-SIZE.png
// for each; by default the page's: icon-64.png, icon-192.png, icon-512.png)
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { readPng, writePng } from './png.mjs';

const [picturePath, outDir, sizesText = '64,192,512'] = process.argv.slice(2);
if (!picturePath || !outDir) {
    console.error('usage: node scripts/web-icons.mjs PICTURE.png OUTDIR');
    process.exit(2);
}
const picture = readPng(readFileSync(picturePath));
const side = Math.min(picture.width, picture.height);
const left = (picture.width - side) >> 1, top = (picture.height - side) >> 1;

// The share of source pixel i (0..from) in target pixel t (0..to), both counted in `from`s.
function weights(from, to) {
    const rows = [];
    for (let t = 0; t < to; t++) {
        const a = t * from / to, b = (t + 1) * from / to, row = [];
        for (let i = Math.floor(a); i < Math.ceil(b); i++)
            row.push([i, Math.min(b, i + 1) - Math.max(a, i)]);
        rows.push(row.map(([i, w]) => [i, w * to / from]));
    }
    return rows;
}

function icon(size) {
    const repeat = Math.ceil(size / side);
    const big = side * repeat;
    const spread = weights(big, size);
    const rgb = Buffer.alloc(size * size * 3);
    for (let y = 0; y < size; y++)
        for (let x = 0; x < size; x++)
            for (let c = 0; c < 3; c++) {
                let sum = 0;
                for (const [sy, wy] of spread[y])
                    for (const [sx, wx] of spread[x]) {
                        const px = left + Math.floor(sx / repeat), py = top + Math.floor(sy / repeat);
                        sum += wx * wy * picture.rgb[3 * (py * picture.width + px) + c];
                    }
                rgb[3 * (y * size + x) + c] = Math.min(255, Math.round(sum));
            }
    return writePng({ width: size, height: size, rgb });
}

for (const size of sizesText.split(',').map(Number))
    writeFileSync(join(outDir, `icon-${size}.png`), icon(size));
