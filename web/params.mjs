// params.mjs - the page's URL parameters, checked as the page opens.
// Owns: what each parameter may be (start=T or sN, scale=N, display-rate=vga|screen|HZ, and
// the flags loop, silent, paused, captions), the sentence that says why one cannot be used and what the page does
// instead, and the show's command line built from those that can.
const lastTick = 11000;
const lastScene = 48;

// The show's start: a tick 0..11000, or sN for the first tick of scene N (0..48).
export function startIsValid(text) {
    const scene = /^s(\d+)$/.exec(text);
    if (scene) return Number(scene[1]) <= lastScene;
    return /^\d+$/.test(text) && Number(text) <= lastTick;
}

// search: location.search. Returns { args: the show's options, one a line; scale (0: fit);
// captions; paused; notices: one sentence for each parameter that was put aside }.
export function readParams(search) {
    const params = new URLSearchParams(search);
    const notices = [];
    const args = [];
    let start = params.get('start');
    if (start !== null && !startIsValid(start)) {
        notices.push(`start=${start} is not a tick (0 to ${lastTick}) or a scene (s0 to s${lastScene}); ` +
            'playing from the start');
        start = null;
    }
    if (start !== null) args.push('--start', start);
    for (const flag of ['loop', 'silent', 'paused'])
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
    return { args: args.join('\n'), start, scale, captions: params.has('captions'),
        paused: params.has('paused'), silent: params.has('silent'), notices };
}

// The same search with start= at `tick` (null: without it), for history.replaceState.
export function withStart(search, tick) {
    const params = new URLSearchParams(search);
    if (tick === null) params.delete('start');
    else params.set('start', String(tick));
    const text = params.toString().replace(/=(&|$)/g, '$1'); // the flags stay bare words
    return text ? `?${text}` : '';
}
