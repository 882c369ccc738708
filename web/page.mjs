// page.mjs - the show played on its page.
// Owns: the WebAssembly module (show-web.js) and its files, the canvas the pictures go to (and
// the one that shows them sharply scaled where no whole multiple fills the room), the canvas
// over its foot where the show's module puts the timeline bar, the caption and its switch, the
// queue of keys, pointer movements and controls for the show, the start and play-again prompt,
// full screen, saved pictures, the status line, the notices and window.showStatus, the URL's
// options, and the visitor's own "data" and "eek2.mod" (picked or dropped; read in the browser,
// never sent anywhere). layout.mjs places the parts, controls.mjs runs the control strip and
// the gestures, previews.mjs the previews over the bar and the chapter menu, app.mjs the Media
// Session, the wake lock, the URL's position and the offline copy. The keys, the buttons and the
// gestures go to the show's viewer controller by the index of its binding table (taken from the
// show's module as it loads, with the kinds of input and the constants), which hands back its
// messages and the settings to hear, show and keep.
import createShow from './show-web.js';
import { AppShell } from './app.mjs';
import { Controls } from './controls.mjs';
import { scanCodeOf } from './keys.mjs';
import { layOut } from './layout.mjs';
import { GlLooks } from './gl_looks.mjs';
import { Loading } from './loading.mjs';
import { Pacer } from './pacing.mjs';
import { looks, readParams } from './params.mjs';
import { Previews } from './previews.mjs';
import { SoundOutput } from './sound.mjs';

// From the show's module (frontends/web_front_end.cpp, sendViewerTable): the kinds of input it
// takes (WebInput), each queued with the numbers that go with it; its binding table, by input
// name ("KeyK", "Alt+Enter", "DoubleClick"); and its constants (lastTick).
const Input = {};
const bindings = [];
const bindingOf = new Map();
const constants = { lastTick: 11000, lastScene: 48 };
// Where the visitor's settings are kept, as the show's module writes them.
const settingsKey = 'show.viewer';

let options = readParams(location.search);
const byId = (id) => document.getElementById(id);
const stage = byId('stage');
const screenBox = byId('screen');
const canvas = byId('picture');
const view = byId('view');
const barCanvas = byId('bar');
const timeline = byId('timeline');
const captionLine = byId('caption');
const prompt = byId('prompt');
const promptText = byId('prompt-text');
const startButton = byId('start');
const info = byId('info');
const statusLine = byId('status');
const notice = byId('notice');
const message = byId('message');
const warning = byId('warning');
const osd = byId('osd');
const osdMessage = byId('osd-message');
const osdInfo = byId('osd-info');
const pausedSign = byId('paused-sign');
const picker = byId('file-picker');
const context2d = canvas.getContext('2d', { alpha: false });
const viewContext = view.getContext('2d', { alpha: false });
// Smooth and crt with WebGL2 where the browser runs it on a GPU (gl_looks.mjs; with gl=any
// also where the CPU emulates one), else by the module's stage.
const glView = byId('gl-view');
const glLooks = options.gl === 'off' ? null : GlLooks.create(glView, options.gl === 'any');
const image = context2d.createImageData(320, 240);
const barContext = barCanvas.getContext('2d');
let barImage = null;

// For tests and scripts: what the page shows, read at any time.
const status = window.showStatus = {
    tick: 0, scene: 0, paused: false, ended: false, audioSeconds: 0, audioPeak: 0,
    started: false, running: false, error: '', warning: '', exitCode: null, audioStartedMs: null,
    firstPictureMs: null, audioDropouts: 0, sound: 'none', soundLeadMs: 0,
    seeks: { count: 0, medianMs: 0, slowestMs: 0 }, caption: '', bar: false, heapBytes: 0,
    ready: false, notice: options.notices.join(' '), muted: false, volume: 1, controls: false,
    layout: null, look: options.look, lookDrawnBy: null, loading: '', previews: { count: 0, medianMs: 0, slowestMs: 0 }, preview: null,
    display: { hz: 0, locked: false, screenHz: 0, pictures: 0, repeated: 0, dropped: 0 },
    passes: 0, // of the show begun since the click: with loop, one more at each start again
    message: '', info: '', pausedSign: false, // over the picture, as the viewer controller asks
    keyframes: '', // why a seek needed a keyframe that could not be built ('' while none did)
};

const sound = new SoundOutput();
const noSoundLine = 'No sound device: the show plays silent.';
sound.onSilent = () => {
    if (!options.silent && !moduleRefused && (!status.warning || status.warning === noSoundLine))
        page.warning(noSoundLine);
};
sound.onRunning = () => {
    if (status.warning === noSoundLine) page.warning('');
};
const inputs = [];       // [kind, number, number]
let input = [0, 0, 0];   // the one the show is reading
let module = null;
let running = false;
let restart = false;
let startedAt = 0;       // performance.now() of the click that started the show
let pictureSeen = false; // a picture of this show is on the canvas
let shownText = '';
let statusShownAt = 0;
let statusShownPaused = null;
let showSeconds = 0;     // where the show stands, and how long it is
let lengthSeconds = 0;
let captionsOn = options.captions;
let layout = null;
// The look: sharp draws the canvas itself (scaled by the browser); the others are drawn at the
// picture's size in device pixels by a stage of the show's module (app/web_looks.cpp).
let look = options.look;
let lookStage = null; // { handle, width, height, look } of the module's stage
const lookMenu = byId('look');
let controlsHeight = 0;  // the strip and the timeline's touch area, from the picture's foot
const statusEveryMs = 200;
const noticeMs = 10000;
const unreadable = new Uint8Array(0);
// The visitor's own files (null: the page's) and their names.
const files = { data: null, module: null, dataName: '', moduleName: '' };
const contentFiles = { data: null, module: null };
const captionTexts = [];  // the English text of each page, from the show's module
let captionPage = -1;     // the page of the picture on the canvas, or -1
let promptAction = null;  // what the prompt's button does
let captionRule = null;    // the figures of the show's captions' rule, once its module said them
let moduleRefused = false; // the visitor's module is none: the page has said so already

const place = (element, box) => {
    const s = element.style;
    s.left = `${box.left}px`;
    s.top = `${box.top}px`;
    s.width = `${box.width}px`;
    s.height = `${box.height}px`;
};

// The picture as large as the room (layout.mjs), the captions, the status line and the
// prompt placed with it. The timeline bar is laid out in the picture's CSS pixels.
function fit() {
    const full = document.fullscreenElement === stage;
    layout = layOut({ room: { width: stage.clientWidth, height: stage.clientHeight },
        ratio: devicePixelRatio, scale: full ? 0 : options.scale, captions: captionsOn,
        captionRule, fill: look !== 'sharp' });
    const { picture, caption } = layout;
    const staged = look !== 'sharp' && module !== null;
    const upscale = staged ? 0 : layout.upscale;
    place(screenBox, picture);
    place(prompt, picture);
    place(captionLine, caption);
    for (const place of ['over', 'beside', 'below']) captionLine.classList.toggle(place, caption.place === place);
    captionLine.style.fontSize = `${caption.fontSize}px`;
    osd.style.fontSize = `${Math.min(24, Math.max(14, picture.height / 30))}px`;
    place(info, layout.info);
    info.classList.toggle('over', layout.info.over);
    info.classList.toggle('beside', layout.info.beside);
    screenBox.classList.toggle('narrow', picture.width < 520 || matchMedia('(hover: none)').matches);
    screenBox.classList.toggle('sharp', upscale > 0 || staged);
    view.hidden = upscale === 0 && !staged;
    if (upscale && view.width !== 320 * upscale) {
        view.width = 320 * upscale;
        view.height = 240 * upscale;
        viewContext.imageSmoothingEnabled = false;
    }
    fitLookStage(staged ? Math.round(picture.width * devicePixelRatio) : 0,
        Math.round(picture.height * devicePixelRatio));
    drawView();
    page.barWidth = Math.round(picture.width);
    page.barHeight = Math.round(picture.height);
    placeBar();
    status.layout = { ...picture, factor: layout.factor, upscale, captionOver: caption.over,
        captionPlace: caption.place, captionFontPx: caption.fontSize,
        infoOver: layout.info.over, scaleCapped: layout.scaleCapped };
    status.look = look;
}

// The module's stage for the look at width x height device pixels (none at width 0).
function fitLookStage(width, height) {
    if (lookStage && lookStage.width === width && lookStage.height === height &&
        lookStage.look === look) return;
    if (lookStage) module._show_look_free(lookStage.handle);
    lookStage = null;
    if (!width || !height) return;
    const handle = module._show_look_new(looks.indexOf(look), width, height);
    if (!handle) return;
    lookStage = { handle, width, height, look };
    view.width = width;
    view.height = height;
}

// Sharp: nearest neighbour up to a whole multiple; the browser smooths it down to the room.
// The other looks: WebGL2 draws the picture at the view's size on a canvas of its own, or the
// module's stage on the view (where there is no WebGL2, and for the sizes it leaves to it).
function drawView() {
    const onGl = lookStage !== null && glLooks !== null &&
        glLooks.draw(look, image, lookStage.width, lookStage.height);
    glView.hidden = !onGl;
    if (lookStage) view.hidden = onGl;
    status.lookDrawnBy = onGl ? 'webgl2' : lookStage ? 'module' : null;
    if (lookStage && !onGl) {
        module.HEAPU8.set(image.data, module._show_look_input(lookStage.handle));
        const drawn = module._show_look_draw(lookStage.handle);
        const size = lookStage.width * lookStage.height * 4;
        viewContext.putImageData(new ImageData(
            new Uint8ClampedArray(module.HEAPU8.buffer, drawn, size).slice(),
            lookStage.width, lookStage.height), 0, 0);
    } else if (!lookStage && layout?.upscale) {
        viewContext.drawImage(canvas, 0, 0, view.width, view.height);
    }
}

// The look chosen from the menu or with V.
function setLook(name) {
    look = name;
    lookMenu.value = name;
    fit();
}

// The bar's rows in CSS pixels, the timeline's touch area at least 44 px tall over them, and
// the strip and the captions above.
function placeBar() {
    const rows = barCanvas.height && page.barHeight ? barCanvas.height * layout.picture.height / page.barHeight : 0;
    barCanvas.style.height = `${rows}px`;
    const touch = Math.max(44, rows);
    timeline.style.height = `${touch}px`;
    byId('strip').style.bottom = `${touch}px`;
    stage.style.setProperty('--controls-height', `${touch + 44}px`);
    controlsHeight = touch + 44;
}

// The bar's middle row, in the bar's pixels: where the timeline's touch area puts the pointer.
const barMiddleRow = () => page.barHeight - 1 - (barCanvas.height >> 1);

// The caption of the picture on the canvas, while the captions are on.
function showCaption() {
    const text = captionsOn && captionPage >= 0 ? captionTexts[captionPage] ?? '' : '';
    if (text !== status.caption) {
        if (text) {
            const span = document.createElement('span');
            span.textContent = text;
            captionLine.replaceChildren(span);
        } else {
            captionLine.replaceChildren();
        }
    }
    status.caption = text;
}

function setCaptions(on) {
    captionsOn = on;
    fit();
    showCaption();
    updateControls();
}

// m:ss.s, as the show prints times (the bar, its messages, --chapters): tenths rounded down, so
// that a moment never reads as one it has not reached.
function formatTime(seconds) {
    const tenths = Math.max(0, Math.floor(seconds * 10 + 1e-9));
    return `${Math.floor(tenths / 600)}:${String(Math.floor(tenths / 10) % 60).padStart(2, '0')}.${tenths % 10}`;
}

// The picture's only way to the canvas: the pacer's refreshes (pacing.mjs). rgba null: the
// picture there stays.
function draw(rgba, caption) {
    if (rgba) {
        image.data.set(rgba);
        context2d.putImageData(image, 0, 0);
        drawView();
    }
    if (caption !== captionPage) {
        captionPage = caption;
        showCaption();
    }
    if (!pictureSeen && rgba) {
        pictureSeen = true;
        if (startedAt) status.firstPictureMs = performance.now() - startedAt;
    }
}

const pacer = new Pacer(draw);

// The status line and the strip's position: a few times a second while the show plays, and at
// once when it pauses or ends.
function showStatusLine(force = false) {
    const now = performance.now();
    if (!force && now - statusShownAt < statusEveryMs && status.paused === statusShownPaused) return;
    statusShownAt = now;
    statusShownPaused = status.paused;
    const text = `${formatTime(showSeconds)}   tick ${status.tick}   scene ${status.scene}` +
        (status.ended ? '   ended' : status.paused ? '   paused' : '');
    if (text !== shownText) statusLine.textContent = shownText = text;
    updateControls();
    if (status.controls) {
        const now = String(status.tick);
        if (timeline.getAttribute('aria-valuenow') !== now) {
            timeline.setAttribute('aria-valuenow', now);
            timeline.setAttribute('aria-valuetext',
                `${formatTime(showSeconds)} of ${formatTime(lengthSeconds)}, scene ${status.scene}`);
        }
    }
    shell.state(!running ? 'none' : status.paused ? 'paused' : 'playing', showSeconds, lengthSeconds);
}

function updateControls() {
    controls.update({ paused: status.paused || !running, muted: status.muted, captions: captionsOn,
        full: document.fullscreenElement === stage });
}

// What the show's module calls (frontends/web_front_end.cpp).
const page = {
    // How long after the page takes the sound it is heard, as the output says now: read when
    // the show's sound starts and at each resume and seek (Firefox's output says 0 for its
    // latency until a few milliseconds after the context runs).
    get leadMs() {
        status.soundLeadMs = options.silent ? 0 : sound.leadMs();
        return status.soundLeadMs;
    },
    barWidth: 0,  // the picture on the page, in CSS pixels: the bar's window
    barHeight: 0,
    // `caption`: the text page the picture shows, or -1; the rest as Pacer.picture takes it.
    picture(rgba, caption, frame, dueMs, share) {
        pacer.picture(rgba, caption, frame, dueMs, share);
    },
    // The screen as the pacer measured it, and its refreshes for the module to lock to.
    refreshHz() {
        return pacer.refreshHz();
    },
    nextRefresh() {
        return pacer.nextRefresh();
    },
    captionText(page, text) {
        captionTexts[page] = text;
    },
    // The timeline bar's picture at the bar's size (null: hidden).
    bar(rgba, width, height) {
        status.bar = rgba !== null;
        stage.classList.toggle('no-pointer', !status.bar && running);
        status.controls = status.bar || controls.focused;
        controls.show(status.bar);
        info.classList.toggle('controls', status.controls);
        if (!rgba) {
            barCanvas.hidden = true;
            return;
        }
        if (barCanvas.width !== width || barCanvas.height !== height || !barImage) {
            barCanvas.width = width;
            barCanvas.height = height;
            barImage = barContext.createImageData(width, height);
            placeBar();
        }
        barImage.data.set(rgba);
        barContext.putImageData(barImage, 0, 0);
        barCanvas.hidden = false;
        showStatusLine();
    },
    // The preview over the bar (null: hidden), at (x, y) of the bar's pixels.
    preview(rgba, width, height, x, y, askedMs, fresh) {
        previews.show(rgba, width, height, x, y, askedMs, fresh);
    },
    chapter(tick, time, title) {
        previews.addChapter(tick, time, title);
    },
    // fresh: the sound starts again after a seek (no dropout before it).
    sound(stereo, fresh) {
        sound.push(stereo, fresh);
    },
    status(tick, scene, paused, seconds, length, seeks, display, keyframes) {
        if (paused !== status.paused) {
            sound.hold(paused);
            if (paused) shell.keepPosition(tick, true);
        }
        if (paused) pacer.flush();
        status.display = { ...display, ...pacer.figures };
        if (seeks.count !== status.seeks.count) shell.keepPosition(tick, paused);
        status.tick = tick;
        status.scene = scene;
        status.paused = paused;
        status.audioSeconds = sound.seconds();
        status.audioStartedMs = sound.startedAt;
        status.audioPeak = sound.figures.peak;
        status.audioDropouts = sound.figures.dropouts;
        status.seeks = seeks;
        status.keyframes = keyframes;
        status.heapBytes = module ? module.HEAPU8.length : 0;
        showSeconds = seconds;
        lengthSeconds = length;
        // The line changes with every tick; redrawn a few times a second, it costs the page
        // a layout and a paint only then.
        showStatusLine();
    },
    passBegun() {
        status.passes++;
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
        message.textContent = inOwnWords(line);
    },
    binding(index, input, action, amount, label, help) {
        bindings[index] = { input, action, amount, label, help };
        bindingOf.set(input, index);
    },
    inputKind(name, kind) {
        Input[name] = kind;
    },
    constant(name, value) {
        constants[name] = value;
    },
    // The controller's messages, drawn in the captions' font over the picture's top.
    overlay(text, infoLine, paused) {
        status.message = osdMessage.textContent = text;
        status.info = osdInfo.textContent = infoLine;
        status.pausedSign = paused;
        osd.hidden = !text && !infoLine;
        pausedSign.hidden = !paused;
    },
    // The settings the controller chose: heard, shown, and kept for the next visit.
    settings(volume, muted, captions, full, text) {
        setVolume(volume / 100, muted);
        if (captions !== captionsOn) setCaptions(captions);
        if (full !== (document.fullscreenElement === stage)) toggleFullScreen();
        try { localStorage.setItem(settingsKey, text); } catch { /* not kept: private mode */ }
    },
    fullScreen() {
        return document.fullscreenElement === stage;
    },
    setFullScreen(on) {
        if (on !== (document.fullscreenElement === stage)) toggleFullScreen();
    },
    savePicture() {
        return savePicture();
    },
    warning(line) {
        status.warning = line;
        warning.textContent = line;
    },
};

// The show's one line about a file, said of the visitor's own file where it was theirs.
function inOwnWords(line) {
    const data = /^show: data file "[^"]*": (.*)$/.exec(line);
    if (data && files.dataName)
        return `Your file "${files.dataName}" is not the show's pictures: ${data[1]}.`;
    if (data) return `The show's pictures that came with the page cannot be used: ${data[1]}.`;
    return line.replace(/^show: /, '');
}

function showPrompt(text, action) {
    promptText.textContent = text;
    promptAction = action;
    startButton.disabled = false;
    prompt.hidden = false;
    status.ready = true;
}

function writeFiles() {
    const FS = module.FS;
    for (const [name, bytes] of [['/data', files.data ?? contentFiles.data],
                                 ['/eek2.mod', files.module ?? contentFiles.module]]) {
        try { FS.unlink(name); } catch { /* not there yet */ }
        if (bytes && bytes !== unreadable) FS.writeFile(name, bytes);
    }
}

// A module of the visitor's that the show cannot take as one: said so, and the show plays on
// without music.
function checkModule() {
    if (!files.module || files.module === unreadable) return;
    if (module.ccall('show_is_module', 'number', ['string'], ['/eek2.mod'])) return;
    moduleRefused = true;
    page.warning(`Your file "${files.moduleName}" is not a music module the show can play; ` +
        'the show plays without music.');
    module.FS.unlink('/eek2.mod');
}

async function play() {
    if (running) return;
    running = status.running = true;
    status.started = true;
    status.ended = false;
    status.error = status.warning = '';
    status.exitCode = null;
    status.tick = status.scene = status.passes = 0;
    status.paused = false;
    message.textContent = warning.textContent = '';
    moduleRefused = false;
    inputs.length = 0;
    pictureSeen = false;
    captionPage = -1;
    showCaption();
    stage.classList.add('no-pointer'); // the pointer shows with the timeline bar
    prompt.hidden = true;
    sound.reset();
    previews.reset();
    writeFiles();
    checkModule();
    await pacer.measured(); // the display clock follows the screen's refresh
    // The sentence about the URL stays a while into the first show, then leaves the picture.
    if (notice.textContent) setTimeout(() => { notice.textContent = ''; }, noticeMs);
    let kept = '';
    try { kept = localStorage.getItem(settingsKey) ?? ''; } catch { /* none kept */ }
    const code = await module.ccall('show_play', 'number', ['string', 'string'],
        [options.args, kept], { async: true });
    running = status.running = false;
    pacer.flush();
    page.bar(null, 0, 0);
    previews.show(null);
    stage.classList.remove('no-pointer');
    status.ended = true;
    status.exitCode = code;
    sound.hold(true);
    showStatusLine(true);
    if (status.tick >= constants.lastTick) shell.keepPosition(null, true); // a reload plays from the start
    if (restart) {
        restart = false;
        play();
        return;
    }
    if (status.error && (files.data || files.module)) {
        // The visitor's files failed: the way back is the page's own show.
        showPrompt('Play the show that came with the page', () => {
            Object.assign(files, { data: null, module: null, dataName: '', moduleName: '' });
            play();
        });
    } else {
        showPrompt(status.error ? 'Try again' : 'The show has ended: play it again', play);
    }
}

// A click or a key at the prompt starts the show (and lets the sound run).
function start() {
    if (running || !module || !promptAction) return;
    sound.resume();
    startedAt = performance.now();
    promptAction();
}

function toggleFullScreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen();
        return;
    }
    stage.requestFullscreen?.({ navigationUI: 'hide' }).then(() => {
        // A phone held upright still shows the picture across the screen's length.
        screen.orientation?.lock?.('landscape').catch(() => {});
    }, () => {});
}

// Returns the file's name (the browser saves it in its downloads).
function savePicture() {
    const name = `show-tick-${String(status.tick).padStart(5, '0')}.png`;
    canvas.toBlob((blob) => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
    return name;
}

function setVolume(volume, muted) {
    status.volume = volume;
    status.muted = muted;
    sound.setVolume(volume, muted);
    byId('volume').value = String(Math.round(volume * 100));
    updateControls();
}

const reveal = () => { if (running) inputs.push([Input.ShowControls]); };
const whileRunning = (action) => (...args) => { if (running) action(...args); };
// The binding of an input (or the first one of an action) to the show's controller; before the
// show runs, `otherwise` does it on the page.
function bound(input, otherwise = () => {}) {
    const index = bindingOf.get(input) ?? bindings.findIndex((b) => b?.action === input);
    if (running && index >= 0) inputs.push([Input.Binding, index, 0]);
    else if (!running) otherwise();
}

const controls = new Controls({
    screen: screenBox, strip: byId('strip'), timeline, play: byId('play'), mute: byId('mute'),
    volume: byId('volume'), captions: byId('captions'), full: byId('full'), end: byId('end'),
}, {
    togglePause: () => bound('toggle-pause', start),
    seekBy: whileRunning((seconds) => inputs.push([Input.SeekBy, seconds])),
    toggleFullScreen: () => bound('toggle-full-screen', toggleFullScreen),
    doubleClick: () => bound('DoubleClick', toggleFullScreen),
    toggleCaptions: () => bound('toggle-captions', () => setCaptions(!captionsOn)),
    toggleMute: () => bound('toggle-mute', () => setVolume(status.volume || 1, !status.muted)),
    setVolume: (volume) => (running ? inputs.push([Input.SetVolume, Math.round(volume * 100)])
        : setVolume(volume, volume === 0)),
    end: whileRunning(() => inputs.push([Input.Quit])),
    reveal,
    timeline: whileRunning((kind, event) => {
        if (kind === 'up') {
            inputs.push([Input.PointerUp]);
            // A finger lifted points nowhere: its preview goes.
            if (event.pointerType !== 'mouse') inputs.push([Input.PointerLeave]);
            return;
        }
        // Anywhere in the touch area is on the bar: at its rows' middle.
        const box = screenBox.getBoundingClientRect();
        const x = Math.floor((event.clientX - box.left) * page.barWidth / box.width);
        inputs.push([Input.PointerMove, x, barMiddleRow(), Math.floor(event.timeStamp)]);
        inputs.push([Input.PointerDown, x, barMiddleRow()]);
    }),
});

const previews = new Previews({
    canvas: byId('preview'), menu: byId('chapters'), screen: screenBox, stage, status,
    controlsHeight: () => controlsHeight,
    seekTo: whileRunning((tick) => inputs.push([Input.SeekTo, tick])),
});

const shell = new AppShell({
    play: () => (running ? inputs.push([Input.SetPaused, 0]) : start()),
    pause: whileRunning(() => inputs.push([Input.SetPaused, 1])),
    seekBy: whileRunning((seconds) => inputs.push([Input.SeekBy, seconds])),
    seekTo: whileRunning((seconds) => inputs.push([Input.SeekTo,
        Math.round(seconds * (constants.lastTick + 1) / (lengthSeconds || 1))])),
    seekToRun: whileRunning((direction) => inputs.push([Input.SeekToRun, direction])),
});

window.addEventListener('keydown', (event) => {
    sound.resume();
    if (event.ctrlKey || event.metaKey) return; // the browser's own shortcuts
    // A focused button or slider takes its own keys.
    const target = event.target;
    if (target instanceof HTMLButtonElement && /^(Space|Enter|NumpadEnter)$/.test(event.code)) return;
    if (target instanceof HTMLInputElement && /^(Arrow|Home|End|Page|Space|Tab)/.test(event.code)) return;
    if (target instanceof HTMLSelectElement && /^(Arrow|Home|End|Page|Space|Enter|Tab)/.test(event.code)) return;
    if (event.code === 'Tab') return;
    const binding = bindingOf.get(event.altKey ? `Alt+${event.code}` : event.code);
    if (event.altKey && binding === undefined) return; // the browser's own, too
    if (!running) {
        if (!prompt.hidden && promptAction) {
            event.preventDefault();
            start();
        }
        return;
    }
    // The show's keyboard gets the key too (the controller keeps Escape that left full screen).
    const code = scanCodeOf(event.code);
    if (!event.repeat) {
        if (code) releaseHeld();
        if (binding !== undefined) inputs.push([Input.Binding, binding, code]);
        else if (code) inputs.push([Input.KeyDown, code]);
        if (code) keyDownAt.set(code, performance.now());
    }
    // The looks' key, until the binding table has it.
    if (event.code === 'KeyV' && !event.repeat) setLook(looks[(looks.indexOf(look) + 1) % looks.length]);
    if (binding !== undefined || code || event.code === 'KeyV') event.preventDefault();
});

// The keyboard's port holds the last scan code, and the show reads it once a frame: a key let
// go sooner than that would go unseen, so its release waits until the key was down that long.
// A key pressed meanwhile lets the waiting ones go first: released after it, they would take
// the port's last scan code from it (F, then Escape at once, and the show never saw Escape).
const keyDownAt = new Map();
const shortestPressMs = 50;
const heldReleases = new Map(); // scan code: its release's timer
function releaseHeld() {
    for (const [code, timer] of heldReleases) {
        clearTimeout(timer);
        if (running) inputs.push([Input.KeyUp, code]);
    }
    heldReleases.clear();
}
window.addEventListener('keyup', (event) => {
    const code = scanCodeOf(event.code);
    if (!running || !code) return;
    const held = performance.now() - (keyDownAt.get(code) ?? 0);
    clearTimeout(heldReleases.get(code));
    heldReleases.delete(code);
    if (held >= shortestPressMs) {
        inputs.push([Input.KeyUp, code]);
        return;
    }
    heldReleases.set(code, setTimeout(() => {
        heldReleases.delete(code);
        if (running) inputs.push([Input.KeyUp, code]);
    }, shortestPressMs - held));
});

// The pointer moving brings up the timeline bar; along a drag from the bar it seeks, and on the
// bar it asks for a preview. Positions go to the show in the bar's pixels (anywhere in the
// timeline's touch area at the bar's middle row), with the move's time (performance.now()'s
// clock), which the previews' times count from.
stage.addEventListener('pointermove', (event) => {
    const box = screenBox.getBoundingClientRect();
    if (!running || !box.width || !box.height) return;
    const y = event.target === timeline ? barMiddleRow()
        : Math.floor((event.clientY - box.top) * page.barHeight / box.height);
    inputs.push([Input.PointerMove, Math.floor((event.clientX - box.left) * page.barWidth / box.width),
        y, Math.floor(event.timeStamp)]);
});
stage.addEventListener('pointerleave', () => { if (running) inputs.push([Input.PointerLeave]); });

prompt.addEventListener('click', start);
byId('choose').addEventListener('click', (event) => {
    event.stopPropagation();
    picker.click();
});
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
document.addEventListener('fullscreenchange', () => {
    fit();
    updateControls();
    if (running) inputs.push([Input.FullScreenChanged, document.fullscreenElement === stage ? 1 : 0]);
});
// The wheel over the picture: the volume.
screenBox.addEventListener('wheel', (event) => {
    if (!running || !event.deltaY) return;
    event.preventDefault();
    bound(event.deltaY < 0 ? 'Wheel+' : 'Wheel-');
}, { passive: false });

// The visitor's files: a .mod is the music, anything else the pictures' "data".
async function takeFiles(list) {
    const taken = [];
    for (const file of list) {
        // A file the browser cannot read is left out, as a file the show cannot open.
        const bytes = await file.arrayBuffer().then((b) => new Uint8Array(b), () => unreadable);
        if (file.name.toLowerCase().endsWith('.mod')) {
            files.module = bytes;
            files.moduleName = file.name;
        } else {
            files.data = bytes;
            files.dataName = file.name;
        }
        taken.push(`${file.name} (${bytes === unreadable ? 'unreadable' : `${bytes.length} bytes`})`);
    }
    if (!taken.length || !module) return;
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

// The binding table in a sentence: each labelled row with what it does.
function keysHelp() {
    const rows = [];
    for (const b of bindings) {
        if (!b?.label) continue;
        if (!b.help && rows.length) rows[rows.length - 1].keys.push(b.label);
        else rows.push({ keys: [b.label], help: b.help });
    }
    return rows.map((r) => `${r.keys.join(', ')}: ${r.help}`).join('; ') + '.';
}

async function load() {
    notice.textContent = status.notice;
    fit();
    updateControls();
    const loading = new Loading((line) => {
        status.loading = line;
        promptText.textContent = line;
    });
    await loading.open();
    loading.expect(['show-web.wasm', 'content/data', 'content/eek2.mod']);
    const [wasm, data, mod] = await Promise.all([
        loading.bytes('show-web.wasm'),
        loading.bytes('content/data'),
        loading.bytes('content/eek2.mod'),
        sound.open().catch((e) => console.warn('show: no sound', e)),
    ]);
    module = await createShow({
        ...(wasm ? { wasmBinary: wasm } : {}),
        print: (line) => console.log(line),
        printErr: (line) => {
            if (line.startsWith('warning:')) {
                if (!moduleRefused) page.warning(line);
            } else {
                console.warn(line);
            }
        },
    });
    module.page = page;
    module.ccall('show_describe', null, [], []);
    status.bindings = bindings;
    // The start and the keys' help, now that the show's module can say what it takes.
    options = readParams(location.search, {
        startTick: (text) => module.ccall('show_start_tick', 'number', ['string'], [text]),
        ...constants });
    notice.textContent = status.notice = options.notices.join(' ');
    captionRule = Object.fromEntries(Object.entries(constants).filter(([name]) => name.startsWith('caption'))
        .map(([name, value]) => [name[7].toLowerCase() + name.slice(8), value]));
    fit(); // the captions where the show's rule puts them, and the looks' stages (the module's)
    byId('help-keys').textContent = keysHelp();
    contentFiles.data = data;
    contentFiles.module = mod;
    status.sound = sound.kind;
    AppShell.keepOffline();
    if (options.paused) {
        promptAction = play;
        play(); // nothing to hear yet: no need to wait for a click
    } else {
        showPrompt(matchMedia('(hover: none)').matches ? 'Tap to start'
            : 'Click or press any key to start', play);
    }
}

lookMenu.value = look;
lookMenu.addEventListener('change', () => {
    setLook(lookMenu.value);
    lookMenu.blur(); // the keys go to the show again
});

load();
