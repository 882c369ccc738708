// params.mjs - the page's URL parameters, checked as the page opens.
// Owns: what each parameter may be (start=T, sN or a time such as 1:00, scale=N, volume=N,
// display-rate=vga|screen|HZ, look=sharp|smooth|crt, gl=gpu|any|off, and the flags loop,
// silent, paused, captions), the sentence that says why one cannot be used and what the page
// does instead, and the show's command line built from those that can. Whether a start names a
// moment of the show is the show's module's to
// say (show_start_tick), with its last tick and scene.

// search: location.search; show: { startTick(text) -> tick or -1, lastTick, lastScene } once the
// show's module is there (before, a start is taken as it is). Returns { args: the show's
// options, one a line; scale (0: fit); look; captions; paused; notices: one sentence for each
// parameter that was put aside }.
// The URL parameters, each the native option of the same name (what its value is called; ''
// for a flag). The program's table of options lists them as applying on the page, and a test
// holds the two the same.
export const pageParameters = { start: 'T', paused: '', loop: '', captions: '', scale: 'N',
    volume: 'N', silent: '', 'display-rate': 'R', look: 'L', gl: 'W' };
// The flags, passed on to the show as they are.
const flags = Object.keys(pageParameters).filter((name) => !pageParameters[name]);
// The looks, in the order the show numbers them and the V key cycles them.
export const looks = ['sharp', 'smooth', 'crt'];

export function readParams(search, show = null) {
    const params = new URLSearchParams(search);
    const notices = [];
    const args = [];
    let start = params.get('start');
    if (start !== null && show && show.startTick(start) < 0) {
        notices.push(`start=${start} is not a tick (0 to ${show.lastTick}), a scene (s0 to ` +
            `s${show.lastScene}) or a time (such as 1:00 or 90s); playing from the start`);
        start = null;
    }
    if (start !== null) args.push('--start', start);
    const volume = params.get('volume');
    if (volume !== null) {
        if (/^\d+$/.test(volume) && Number(volume) <= 100) args.push('--volume', String(Number(volume)));
        else notices.push(`volume=${volume} is not a percentage from 0 to 100; the volume stays as it was`);
    }
    for (const flag of flags)
        if (params.has(flag)) args.push(`--${flag}`);
    // The display clock: vga, screen (the default) or a rate in Hz; the show says what it takes.
    const displayRate = params.get('display-rate');
    if (displayRate !== null) args.push('--display-rate', displayRate);
    let scale = 0;
    const scaleText = params.get('scale');
    if (scaleText !== null) {
        if (/^\d+$/.test(scaleText) && Number(scaleText) >= 1) {
            scale = Number(scaleText);
        } else {
            notices.push(`scale=${scaleText} is not a whole number from 1 up; the picture fills the window`);
        }
    }
    // The look the picture is drawn in (picture/picture_stage.h); the previews take it too.
    let look = params.get('look') ?? 'sharp';
    if (!looks.includes(look)) {
        notices.push(`look=${look} is not one of ${looks.join(', ')}; the picture is sharp`);
        look = 'sharp';
    }
    if (look !== 'sharp') args.push('--look', look);
    // Where smooth and crt are drawn (as --gl): WebGL2 where the browser has it on a GPU (the
    // default), on any WebGL2 even one the CPU emulates (any), or by the show's module (off).
    let gl = params.get('gl') ?? 'gpu';
    if (!['gpu', 'any', 'off'].includes(gl)) {
        notices.push(`gl=${gl} is not gpu, any or off; WebGL2 draws the looks where a GPU runs it`);
        gl = 'gpu';
    }
    return { args: args.join('\n'), start, scale, look, captions: params.has('captions'),
        paused: params.has('paused'), silent: params.has('silent'), gl, notices };
}

// The same search with start= at `tick` (null: without it), for history.replaceState.
export function withStart(search, tick) {
    const params = new URLSearchParams(search);
    if (tick === null) params.delete('start');
    else params.set('start', String(tick));
    const text = params.toString().replace(/=(&|$)/g, '$1'); // the flags stay bare words
    return text ? `?${text}` : '';
}
