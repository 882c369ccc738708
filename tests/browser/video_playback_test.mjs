// Exported videos in a browser: headless chromium plays the show's .mp4 (H.264, 4:2:0, 1280x960
// by default) and .webm (lossless VP9, 320x240) in a <video> element. Each video loads and its
// time advances while it plays, and a frame seeked to and drawn onto a canvas is the offline
// picture of the same moment (`show --frames DIR --at T`) at the centre of every picture pixel,
// within the codec's error. A render begins with the picture of its --start tick and ends with
// that of its --end tick, so the first and last frames are the moments compared.
// Usage: node video_playback_test.mjs PATH_TO_SHOW DATA MODULE
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const [show, data, module] = process.argv.slice(2);
if (!show || !data || !module) {
    console.log('usage: node video_playback_test.mjs PATH_TO_SHOW DATA MODULE');
    process.exit(2);
}

function onPath(tool) {
    for (const dir of (process.env.PATH || '').split(':')) {
        const file = path.join(dir, tool);
        try {
            fs.accessSync(file, fs.constants.X_OK);
            return file;
        } catch {
            // not in this folder: the next one
        }
    }
    return null;
}

function skip(why) {
    console.log(`SKIP: ${why}`);
    process.exit(77); // CTest's SKIP_RETURN_CODE: a skip is not a pass
}

const chromiumPath = onPath('chromium');
if (!chromiumPath) skip('chromium is not installed');
for (const tool of ['ffmpeg', 'ffprobe']) if (!onPath(tool)) skip(`${tool} is not installed`);
let chromium;
try {
    ({ chromium } = await import('playwright-core'));
} catch {
    skip('playwright-core is not installed (npm ci in tests/browser)');
}

const work = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), 'video-playback-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

function run(command, args, encoding = 'utf8') {
    const result = spawnSync(command, args, { encoding, maxBuffer: 1 << 26 });
    if (result.status !== 0)
        throw new Error(`${path.basename(command)} ${args.join(' ')}: status ${result.status}\n` +
                        result.stderr);
    return result.stdout;
}

// The presentation times of a video's frames, as ffprobe reads them (a .webm starts a few
// milliseconds in: the Opus sound's lead-in moves both streams).
function frameTimes(file) {
    return run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
                           'frame=best_effort_timestamp_time', '-of', 'csv=p=0', file])
        .split('\n').filter(line => line.trim()).map(line => parseFloat(line));
}

// Two parts of the show, rendered once per format: the ribbon of scene 7 (saturated red edges on
// black, changing every frame) and scene 25's picture with its text (sky, sun and sea hues).
const parts = [
    { name: 'ribbon', start: 1900, end: 1990 },
    { name: 'picture-text', start: 3000, end: 3060 },
];
// The largest difference of a colour component allowed at a pixel centre, and of their mean.
// 4:2:0 H.264 at crf 4 is near lossless (seen here: at most 7, mean 0.42); lossless VP9 differs
// only by rounding through 8-bit YUV (at most 2). Faults seen while making this: a stream
// decoded with the wrong matrix is off by up to 17 steps, mean 5.8; chroma subsampled across
// picture pixels (ffmpeg's default filter) by up to 13; a wrong frame by up to 186.
const tolerance = { mp4: { max: 10, mean: 1 }, webm: { max: 3, mean: 0.6 } };
const videos = {};
for (const part of parts) {
    for (const ext of ['mp4', 'webm']) {
        const file = `${part.name}.${ext}`;
        run(show, ['--data', data, '--module', module, '--start', String(part.start), '--end',
                   String(part.end), '--render', path.join(work, file)]);
        videos[file] = frameTimes(path.join(work, file));
    }
    run(show, ['--data', data, '--module', module, '--frames', work, '--at',
               `${part.start},${part.end}`]);
}

const types = { '.mp4': 'video/mp4', '.webm': 'video/webm', '.png': 'image/png' };
// Files of the work folder, with byte ranges: the media pipeline reads a file in pieces.
const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname).slice(1);
    if (name === '') {
        response.writeHead(200, { 'content-type': 'text/html' });
        response.end('<!doctype html><title>videos</title><body></body>');
        return;
    }
    const file = path.join(work, path.basename(name));
    if (!fs.existsSync(file)) {
        response.writeHead(404);
        response.end();
        return;
    }
    const size = fs.statSync(file).size;
    const headers = { 'content-type': types[path.extname(file)] || 'application/octet-stream',
                      'accept-ranges': 'bytes' };
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
    if (range && (range[1] || range[2])) {
        const start = range[1] ? Number(range[1]) : size - Number(range[2]);
        const end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
        response.writeHead(206, { ...headers, 'content-range': `bytes ${start}-${end}/${size}`,
                                  'content-length': end - start + 1 });
        fs.createReadStream(file, { start, end }).pipe(response);
    } else {
        response.writeHead(200, { ...headers, 'content-length': size });
        fs.createReadStream(file).pipe(response);
    }
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--autoplay-policy=no-user-gesture-required'],
});
const page = await browser.newPage();
await page.goto(base);

// In the page: loads a video; with `time`, seeks there and compares the frame shown with the
// picture at the centre of each picture pixel; with `play`, plays it (muted) and reports how far
// its time got. Both are told back as plain numbers.
async function inPage(args) {
    return page.evaluate(async ({ video: src, picture, time, play }) => {
        const within = (promise, seconds, what) => Promise.race([promise, new Promise((_, fail) =>
            setTimeout(() => fail(new Error(`${what}: nothing after ${seconds} s`)),
                       seconds * 1000))]);
        const video = document.createElement('video');
        video.muted = true;
        video.preload = 'auto';
        document.body.append(video);
        try {
            await within(new Promise((loaded, failed) => {
                video.onloadeddata = loaded;
                video.onerror = () =>
                    failed(new Error(`cannot load ${src}: ${video.error?.message}`));
                video.src = src;
            }), 60, `loading ${src}`);
            if (play) {
                const started = video.currentTime;
                await video.play();
                await within(new Promise(reached => {
                    const look = () =>
                        (video.currentTime - started >= play ? reached() : setTimeout(look, 20));
                    look();
                }), 60, `playing ${src}`);
                return { started, reached: video.currentTime, paused: video.paused,
                         error: !!video.error };
            }
            const seeked = new Promise(done => { video.onseeked = done; });
            video.currentTime = time;
            await within(seeked, 60, `seeking ${src} to ${time} s`);
            const image = new Image();
            image.src = picture;
            await image.decode();
            const pixels = (source, width, height) => {
                const canvas = document.createElement('canvas');
                canvas.width = width;
                canvas.height = height;
                const context = canvas.getContext('2d', { willReadFrequently: true });
                context.drawImage(source, 0, 0);
                return context.getImageData(0, 0, width, height).data;
            };
            const want = pixels(image, image.width, image.height);
            const got = pixels(video, video.videoWidth, video.videoHeight);
            const scale = video.videoWidth / image.width;
            let max = 0, sum = 0, count = 0, worst = null;
            for (let y = 0; y < image.height; ++y) {
                for (let x = 0; x < image.width; ++x) {
                    // The centre of the picture pixel's scale x scale square.
                    const vx = Math.floor(scale * x + scale / 2 - 0.5);
                    const vy = Math.floor(scale * y + scale / 2 - 0.5);
                    for (let c = 0; c < 3; ++c) {
                        const w = want[(y * image.width + x) * 4 + c];
                        const g = got[(vy * video.videoWidth + vx) * 4 + c];
                        const d = Math.abs(w - g);
                        sum += d;
                        ++count;
                        if (d > max) {
                            max = d;
                            worst = { x, y, component: 'RGB'[c], picture: w, video: g };
                        }
                    }
                }
            }
            return { width: video.videoWidth, height: video.videoHeight, max, mean: sum / count,
                     worst };
        } finally {
            video.remove();
        }
    }, args);
}

const canPlay = await page.evaluate(() => {
    const video = document.createElement('video');
    return {
        h264: video.canPlayType('video/mp4; codecs="avc1.640028, mp4a.40.2"'),
        vp9: video.canPlayType('video/webm; codecs="vp09.01.10.08, opus"'),
    };
});
console.log(`chromium ${browser.version()}: H.264 High ${canPlay.h264 || 'no'}, ` +
            `VP9 4:4:4 ${canPlay.vp9 || 'no'}`);

const failures = [];
let passed = 0, skipped = 0;
async function scenario(name, ext, body) {
    if ((ext === 'mp4' && !canPlay.h264) || (ext === 'webm' && !canPlay.vp9)) {
        // The H.264 decoder is left out of some chromium builds; export_test.sh decodes the
        // .mp4 with ffmpeg instead.
        console.log(`SKIP: ${name}: this chromium cannot play .${ext}`);
        ++skipped;
        return;
    }
    try {
        const said = await body();
        console.log(`ok: ${name}: ${said}`);
        ++passed;
    } catch (error) {
        console.log(`FAIL: ${name}: ${error.message}`);
        failures.push(name);
    }
}

const size = { mp4: [1280, 960], webm: [320, 240] };
const pictureName = tick => `tick-${String(tick).padStart(5, '0')}.png`;
for (const part of parts) {
    for (const ext of ['mp4', 'webm']) {
        const file = `${part.name}.${ext}`;
        const times = videos[file];
        const frame = times[1] - times[0];
        await scenario(`${file} loads and plays: its time advances by 0.4 s`, ext, async () => {
            const r = await inPage({ video: file, play: 0.4 });
            if (r.paused || r.error) throw new Error(`paused ${r.paused}, error ${r.error}`);
            return `from ${r.started.toFixed(3)} s to ${r.reached.toFixed(3)} s`;
        });
        const moments = [
            { which: 'first', index: 0, tick: part.start },
            { which: 'last', index: times.length - 1, tick: part.end },
        ];
        for (const m of moments) {
            const name = `${file}, ${m.which} frame (${m.index + 1} of ${times.length}): ` +
                         `the picture of tick ${m.tick}`;
            await scenario(name, ext, async () => {
                const time = times[m.index] + frame / 2;
                const r = await inPage({ video: file, picture: pictureName(m.tick), time });
                const [w, h] = size[ext];
                if (r.width !== w || r.height !== h)
                    throw new Error(`the video is ${r.width}x${r.height}, not ${w}x${h}`);
                const t = tolerance[ext];
                const said = `at ${time.toFixed(4)} s, ${r.width}x${r.height}, components differ ` +
                             `by at most ${r.max}, mean ${r.mean.toFixed(3)}`;
                if (r.max > t.max || r.mean > t.mean) {
                    const p = r.worst;
                    throw new Error(`${said} (allowed ${t.max}, mean ${t.mean}); worst at pixel ` +
                                    `${p.x},${p.y}: ${p.component} ${p.picture} in the picture, ` +
                                    `${p.video} in the video`);
                }
                return said;
            });
        }
    }
}

// The moments compared must tell frames apart: the ribbon's first and last pictures differ.
{
    const rgb = tick => run('ffmpeg', ['-v', 'error', '-i', path.join(work, pictureName(tick)),
                                       '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], 'buffer');
    const [first, last] = [rgb(parts[0].start), rgb(parts[0].end)];
    let far = 0;
    for (let i = 0; i < first.length; ++i)
        if (Math.abs(first[i] - last[i]) > tolerance.mp4.max) ++far;
    if (far < 1000) {
        console.log(`FAIL: the ribbon's first and last pictures differ in only ${far} components`);
        failures.push('distinct moments');
    } else {
        console.log(`ok: the ribbon's first and last pictures differ in ${far} components`);
        ++passed;
    }
}

await browser.close();
server.close();
console.log(`${passed} passed, ${failures.length} failed, ${skipped} skipped`);
process.exit(failures.length ? 1 : 0);
