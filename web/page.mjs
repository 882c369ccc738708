// page.mjs - the show played on its page.
// Owns: the WebAssembly module (show-web.js) and its files, the canvas the pictures go to, the
// canvas over its bottom where the show's module puts the timeline bar, the caption under the
// picture and its switch, the queue of keys, pointer movements and controls for the show, the
// start and play-again prompts, full screen, saved pictures, the status line and
// window.showStatus, the URL's options, and the viewer's own "data" and "eek2.mod" (picked or
// dropped; read in the browser, never sent anywhere).
import createShow from './show-web.js';
import { scanCodeOf } from './keys.mjs';
import { SoundOutput } from './sound.mjs';

// The kinds of input the show takes (frontends/web_front_end.h, WebInput), each queued with
// the numbers that go with it.
const Input = {
    KeyDown: 1, KeyUp: 2, TogglePause: 3, Quit: 4, Hide: 5, Reveal: 6, SeekBy: 7, SeekToRun: 8,
    SeekTo: 9, StepBy: 10, PointerMove: 11, PointerDown: 12, PointerUp: 13,
};

// The viewer's moves through the show, as in the native window.
const seekKeys = new Map([
    ['ArrowLeft', [Input.SeekBy, -5]], ['ArrowRight', [Input.SeekBy, 5]],
    ['ArrowDown', [Input.SeekBy, -30]], ['ArrowUp', [Input.SeekBy, 30]],
    ['PageUp', [Input.SeekToRun, -1]], ['PageDown', [Input.SeekToRun, 1]],
    ['Home', [Input.SeekTo, 0]], ['Comma', [Input.StepBy, -1]], ['Period', [Input.StepBy, 1]],
]);

const params = new URLSearchParams(location.search);
const stage = document.getElementById('stage');
const screenBox = document.getElementById('screen');
const canvas = document.getElementById('picture');
const barCanvas = document.getElementById('bar');
const captionLine = document.getElementById('caption');
const captionsSwitch = document.getElementById('captions-switch');
const prompt = document.getElementById('prompt');
const promptText = document.getElementById('prompt-text');
const statusLine = document.getElementById('status');
const message = document.getElementById('message');
const warning = document.getElementById('warning');
const picker = document.getElementById('file-picker');
const context2d = canvas.getContext('2d', { alpha: false });
const image = context2d.createImageData(320, 240);
const barContext = barCanvas.getContext('2d');
let barImage = null;

// For tests and scripts: what the page shows, read at any time.
const status = window.showStatus = {
    tick: 0, scene: 0, paused: false, ended: false, audioSeconds: 0, audioPeak: 0,
    started: false, running: false, error: '', warning: '', exitCode: null,
    firstPictureMs: null, audioDropouts: 0, sound: 'none', soundLeadMs: 0,
    seeks: { count: 0, medianMs: 0, slowestMs: 0 }, caption: '', bar: false, heapBytes: 0,
};

const sound = new SoundOutput();
const inputs = [];       // [kind, number, number]
let input = [0, 0, 0];   // the one the show is reading
let module = null;
let running = false;
let restart = false;
let startedAt = 0;       // performance.now() of the click that started the show
let pictureSeen = false; // a picture of this show is on the canvas
let shownText = '';
let statusShownAt = 0;
let statusShownPaused = false;
const statusEveryMs = 200;
const unreadable = new Uint8Array(0);
const files = { data: null, module: null };  // the viewer's own, else the page's
const contentFiles = { data: null, module: null };
const captionTexts = [];  // the English text of each page, from the show's module
let captionHeight = 0;    // room under the picture for the longest caption, in CSS pixels
let captionPage = -1;     // the page of the picture on the canvas, or -1

function showArgs() {
    const args = [];
    if (params.has('start')) args.push('--start', params.get('start'));
    if (params.has('loop')) args.push('--loop');
    if (params.has('silent')) args.push('--silent');
    if (params.has('paused')) args.push('--paused');
    return args.join('\n');
}

// The picture at the largest whole multiple that fits (or scale=N), square pixels, with room
// for the captions under it while they are on. The timeline bar is laid out in the picture's
// device pixels.
function fit() {
    const full = document.fullscreenElement === stage;
    const captionRoom = captionsSwitch.checked ? captionHeight : 0;
    let scale = Number.parseInt(params.get('scale') ?? '', 10);
    if (!(scale >= 1) || full) {
        const width = full ? screen.width : window.innerWidth;
        const height = (full ? screen.height : window.innerHeight - 130) - captionRoom;
        scale = Math.max(1, Math.floor(Math.min(width / 320, height / 240)));
    }
    canvas.style.width = `${320 * scale}px`;
    canvas.style.height = `${240 * scale}px`;
    captionLine.style.height = `${captionRoom}px`;
    page.barWidth = Math.round(320 * scale * devicePixelRatio);
    page.barHeight = Math.round(240 * scale * devicePixelRatio);
}

// The caption of the picture on the canvas, while the switch is on.
function showCaption() {
    const text = captionsSwitch.checked && captionPage >= 0 ? captionTexts[captionPage] ?? '' : '';
    if (text !== captionLine.textContent) captionLine.textContent = text;
    status.caption = text;
}

function setCaptions(on) {
    captionsSwitch.checked = on;
    fit();
    showCaption();
}

function formatTime(seconds) {
    const minutes = Math.floor(seconds / 60);
    return `${minutes}:${(seconds - 60 * minutes).toFixed(1).padStart(4, '0')}`;
}

function draw(rgba, caption) {
    image.data.set(rgba);
    context2d.putImageData(image, 0, 0);
    if (caption !== captionPage) {
        captionPage = caption;
        showCaption();
    }
    if (!pictureSeen) {
        pictureSeen = true;
        if (startedAt) status.firstPictureMs = performance.now() - startedAt;
    }
}

// Pictures wait the sound's lead before they are shown (frontends/web_front_end.h), in a few
// buffers used in turn.
const waiting = [];
const spare = [];
let drawScheduled = false;

function drawDue() {
    drawScheduled = false;
    const now = performance.now();
    let due = null;
    while (waiting.length && waiting[0].due <= now) {
        if (due) spare.push(due.pixels);
        due = waiting.shift();
    }
    if (due) {
        draw(due.pixels, due.caption);
        spare.push(due.pixels);
    }
    if (waiting.length) scheduleDraw();
}

function scheduleDraw() {
    if (drawScheduled) return;
    drawScheduled = true;
    if (document.hidden) setTimeout(drawDue, 16);
    else requestAnimationFrame(drawDue);
}

// Everything waiting goes on screen now (the show stands still, or ended).
function drawAll() {
    if (!waiting.length) return;
    const last = waiting[waiting.length - 1];
    for (const w of waiting) spare.push(w.pixels);
    waiting.length = 0;
    draw(last.pixels, last.caption);
}

// What the show's module calls (frontends/web_front_end.cpp).
const page = {
    leadMs: 0,
    barWidth: 0,  // the picture on the page, in device pixels
    barHeight: 0,
    // `caption`: the text page the picture shows, or -1.
    picture(rgba, caption) {
        if (page.leadMs === 0 || status.paused) {
            drawAll();
            draw(rgba, caption);
            return;
        }
        const pixels = spare.pop() ?? new Uint8ClampedArray(rgba.length);
        pixels.set(rgba);
        waiting.push({ due: performance.now() + page.leadMs, pixels, caption });
        scheduleDraw();
    },
    captionText(page, text) {
        captionTexts[page] = text;
        // Room for the longest, so that the page does not move as the captions change.
        const lines = Math.max(...captionTexts.map((t) => (t ?? '').split('\n').length));
        const height = Math.ceil(lines * 1.3 * 16) + 8;
        if (height !== captionHeight) {
            captionHeight = height;
            fit();
        }
    },
    // The timeline bar's picture at the picture's device pixels (null: hidden).
    bar(rgba, width, height) {
        status.bar = rgba !== null;
        stage.classList.toggle('no-pointer', !status.bar);
        if (!rgba) {
            barCanvas.hidden = true;
            return;
        }
        if (barCanvas.width !== width || barCanvas.height !== height || !barImage) {
            barCanvas.width = width;
            barCanvas.height = height;
            barCanvas.style.height = `${height / devicePixelRatio}px`;
            barImage = barContext.createImageData(width, height);
        }
        barImage.data.set(rgba);
        barContext.putImageData(barImage, 0, 0);
        barCanvas.hidden = false;
    },
    sound(stereo) {
        sound.push(stereo);
    },
    status(tick, scene, paused, machineSeconds, seeks) {
        if (paused !== status.paused) sound.hold(paused);
        if (paused) drawAll();
        status.tick = tick;
        status.scene = scene;
        status.paused = paused;
        status.audioSeconds = sound.seconds();
        status.audioPeak = sound.figures.peak;
        status.audioDropouts = sound.figures.dropouts;
        status.seeks = seeks;
        status.heapBytes = module ? module.HEAPU8.length : 0;
        // The line changes with every tick; redrawn a few times a second, it costs the page
        // a layout and a paint only then.
        const now = performance.now();
        if (now - statusShownAt < statusEveryMs && paused === statusShownPaused) return;
        const text = `${formatTime(machineSeconds)}   tick ${tick}   scene ${scene}` +
            (paused ? '   paused' : '');
        statusShownAt = now;
        statusShownPaused = paused;
        if (text !== shownText) statusLine.textContent = shownText = text;
    },
    nextInput() {
        input = inputs.length ? inputs.shift() : [0];
        return input[0];
    },
    inputArg(n) {
        return input[n + 1] ?? 0;
    },
    // The card's sound starts, or stops with the show: nothing queued carries over.
    audioRunning(on) {
        sound.hold(!on);
    },
    error(line) {
        status.error = line;
        message.textContent = line;
    },
};

function showPrompt(text) {
    promptText.textContent = text;
    prompt.hidden = false;
}

function writeFiles() {
    const FS = module.FS;
    for (const [name, bytes] of [['/data', files.data ?? contentFiles.data],
                                 ['/eek2.mod', files.module ?? contentFiles.module]]) {
        try { FS.unlink(name); } catch { /* not there yet */ }
        if (bytes && bytes !== unreadable) FS.writeFile(name, bytes);
    }
}

async function play() {
    if (running) return;
    running = status.running = true;
    status.started = true;
    status.ended = false;
    status.error = status.warning = '';
    status.exitCode = null;
    status.tick = status.scene = 0;
    status.paused = false;
    message.textContent = warning.textContent = '';
    inputs.length = 0;
    pictureSeen = false;
    captionPage = -1;
    showCaption();
    stage.classList.add('no-pointer'); // the pointer shows with the timeline bar
    prompt.hidden = true;
    writeFiles();
    page.leadMs = status.soundLeadMs = params.has('silent') ? 0 : sound.leadMs();
    const code = await module.ccall('show_play', 'number', ['string'], [showArgs()],
        { async: true });
    running = status.running = false;
    drawAll();
    page.bar(null, 0, 0);
    stage.classList.remove('no-pointer');
    status.ended = true;
    status.exitCode = code;
    sound.hold(true);
    if (restart) {
        restart = false;
        play();
        return;
    }
    showPrompt(status.error ? 'Click or press Enter to try again.'
                            : 'The show has ended. Click or press Enter to play it again.');
}

// A click or a key at the prompt starts the show (and lets the sound run).
function start() {
    if (running || !module) return;
    sound.resume();
    startedAt = performance.now();
    play();
}

function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen?.().catch(() => {});
}

function savePicture() {
    canvas.toBlob((blob) => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = `show-tick-${String(status.tick).padStart(5, '0')}.png`;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
}

window.addEventListener('keydown', (event) => {
    sound.resume();
    if (event.ctrlKey || event.metaKey) return; // the browser's own shortcuts
    if (!running) {
        if (!prompt.hidden && (event.code === 'Enter' || !status.started || status.ended)) {
            event.preventDefault();
            start();
        }
        return;
    }
    const code = scanCodeOf(event.code);
    if (!event.repeat && code) {
        inputs.push([Input.KeyDown, code]);
        keyDownAt.set(code, performance.now());
    }
    const seek = seekKeys.get(event.code);
    if (seek) {
        if (!event.repeat) inputs.push(seek);
        event.preventDefault();
        return;
    }
    switch (event.code) {
    case 'Space':
        if (!event.repeat) inputs.push([Input.TogglePause]);
        break;
    case 'KeyC':
        if (!event.repeat) setCaptions(!captionsSwitch.checked);
        break;
    case 'KeyF':
    case 'F11':
        if (!event.repeat) toggleFullScreen();
        break;
    case 'KeyS':
        if (!event.repeat) savePicture();
        break;
    case 'Escape':
        break;
    default:
        return;
    }
    event.preventDefault();
});

// The keyboard's port holds the last scan code, and the show reads it once a frame: a key let
// go sooner than that would go unseen, so its release waits until the key was down that long.
const keyDownAt = new Map();
const shortestPressMs = 50;
window.addEventListener('keyup', (event) => {
    const code = scanCodeOf(event.code);
    if (!running || !code) return;
    const held = performance.now() - (keyDownAt.get(code) ?? 0);
    if (held >= shortestPressMs) inputs.push([Input.KeyUp, code]);
    else setTimeout(() => { if (running) inputs.push([Input.KeyUp, code]); }, shortestPressMs - held);
});

// The pointer over the picture shows the timeline bar; pressed on the bar it seeks there, and
// on along a drag. Positions go to the show in the picture's device pixels, where the bar is
// laid out.
function pointerInput(kind, event) {
    const box = screenBox.getBoundingClientRect();
    if (!running || !box.width || !box.height) return;
    inputs.push([kind, Math.floor((event.clientX - box.left) * page.barWidth / box.width),
        Math.floor((event.clientY - box.top) * page.barHeight / box.height)]);
}
stage.addEventListener('pointermove', (event) => pointerInput(Input.PointerMove, event));
screenBox.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    screenBox.setPointerCapture(event.pointerId);
    pointerInput(Input.PointerDown, event);
});
screenBox.addEventListener('pointerup', (event) => {
    if (event.button === 0 && running) inputs.push([Input.PointerUp]);
});
screenBox.addEventListener('lostpointercapture', () => {
    if (running) inputs.push([Input.PointerUp]);
});
captionsSwitch.addEventListener('change', () => {
    setCaptions(captionsSwitch.checked);
    captionsSwitch.blur(); // the keys go to the show again (Space would toggle the switch)
});

prompt.addEventListener('click', start);
document.addEventListener('click', () => sound.resume());

// Out of sight the show pauses, and resumes where it stood when it comes back.
document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
        if (running) inputs.push([Input.Hide]);
        sound.suspend();
    } else {
        if (running) inputs.push([Input.Reveal]);
        if (status.started) sound.resume();
    }
});

window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);

// The viewer's files: a .mod is the music, anything else the pictures' "data".
async function takeFiles(list) {
    const taken = [];
    for (const file of list) {
        // A file the browser cannot read is left out, as a file the show cannot open.
        const bytes = await file.arrayBuffer().then((b) => new Uint8Array(b), () => unreadable);
        if (file.name.toLowerCase().endsWith('.mod')) files.module = bytes;
        else files.data = bytes;
        taken.push(`${file.name} (${bytes === unreadable ? 'unreadable' : `${bytes.length} bytes`})`);
    }
    if (!taken.length) return;
    console.info(`show: playing ${taken.join(', ')}`);
    sound.resume();
    if (running) {
        restart = true;
        inputs.push([Input.Quit]);
    } else {
        startedAt = performance.now();
        play();
    }
}

picker.addEventListener('change', () => {
    takeFiles([...picker.files]);
    picker.value = '';
});
document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    takeFiles([...(event.dataTransfer?.files ?? [])]);
});

async function fetchBytes(path) {
    try {
        const response = await fetch(path);
        return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    } catch {
        return null;
    }
}

async function load() {
    captionsSwitch.checked = params.has('captions');
    fit();
    const [made, data, mod] = await Promise.all([
        createShow({
            print: (line) => console.log(line),
            printErr: (line) => {
                if (line.startsWith('warning:')) {
                    status.warning = line;
                    warning.textContent = line;
                } else {
                    console.warn(line);
                }
            },
        }),
        fetchBytes('content/data'),
        fetchBytes('content/eek2.mod'),
        sound.open().catch((e) => console.warn('show: no sound', e)),
    ]);
    module = made;
    module.page = page;
    contentFiles.data = data;
    contentFiles.module = mod;
    status.sound = sound.kind;
    if (params.has('paused')) play(); // nothing to hear yet: no need to wait for a click
    else showPrompt('Click or press any key to start');
}

load();
