// layout.mjs - where the page puts the picture and what goes with it.
// Owns: the rule for the picture's size (whole multiples of device pixels where one fills most
// of the room, else a sharp scaling that fills it), and of the status line and the notices
// (under or beside the picture where there is room, else over its top). The captions go where
// the show's own rule puts them (captions/caption_layout.h, the window's too; its figures come
// from the show's module, and a test holds the boxes here to the show's own): beside the picture
// where a column fits, else under it where some lines fit, over the picture's lower part only
// where neither does; their glyphs at least 2.5% of the picture's height and never under 14 px.
// A plain function of the room's size, so that nothing the page shows can push the picture off
// it.
export const pictureWidth = 320;
export const pictureHeight = 240;

// A whole multiple is kept while it fills at least this much of what would fit (so that in full
// screen the picture always takes nine tenths of the screen's shorter side or more).
export const wholeShare = 0.9;
// The status line stands beside the picture where this much room (CSS pixels) is left beside it.
const sideWidth = 220;
const sideGap = 16;
// The status line and the notices need this much room under the picture.
export const infoHeight = 44;

// The captions' rule (captions/caption_layout.h) for the page's font: room { width, height },
// the picture's box in it, footReserve kept free at the room's foot; rule: the show's figures
// (the module's constants caption*, without the prefix: glyphShare, wideGlyphShare,
// leastGlyphPx, sideGap, mostSideWidth, sideColumns, belowLines, advanceEm, lineEm).
// Returns { place: 'beside' | 'below' | 'over', left, top, width, height, fontSize }.
export function captionBox(room, picture, footReserve, rule) {
    const glyph = (share) => Math.max(rule.leastGlyphPx, Math.ceil(picture.height * share - 1e-9));
    const besideRoom = room.width - (picture.left + picture.width) - 2 * rule.sideGap;
    const side = glyph(rule.glyphShare);
    if (besideRoom >= rule.sideColumns * rule.advanceEm * side) {
        return { place: 'beside', left: picture.left + picture.width + rule.sideGap, top: picture.top,
            width: Math.min(besideRoom, rule.mostSideWidth), height: picture.height, fontSize: side };
    }
    const underRoom = room.height - (picture.top + picture.height) - footReserve;
    const wide = glyph(rule.wideGlyphShare);
    if (underRoom >= rule.belowLines * rule.lineEm * wide) {
        return { place: 'below', left: 0, top: picture.top + picture.height, width: room.width,
            height: underRoom, fontSize: wide };
    }
    return { place: 'over', ...picture, fontSize: wide };
}

// room: { width, height } in CSS pixels; ratio: device pixels per CSS pixel; scale: the page's
// scale=N, CSS pixels per picture pixel (0: none); captions: the captions are on; captionRule:
// the figures of the show's captions' rule, as captionBox takes them (none yet, before the
// show's module has said them: the captions over the picture, there are none to show); fill:
// the picture fills the room even where a whole multiple would fill nine tenths of it (the
// looks smooth and crt).
// Returns the picture's box (CSS pixels, on whole device pixels), how it is drawn (`factor`:
// device pixels per picture pixel; `upscale`: 0 for a whole multiple shown as it is, else the
// whole multiple it is drawn at before it is smoothed down), the captions' box and whether it
// lies over the picture, the box of the status line and notices and whether it lies over the
// picture, and `scaleCapped` when scale=N did not fit.
export function layOut({ room, ratio = 1, scale = 0, captions = false, captionRule = null, fill = false }) {
    const deviceWidth = Math.max(1, Math.floor(room.width * ratio));
    const deviceHeight = Math.max(1, Math.floor(room.height * ratio));
    const fits = Math.min(deviceWidth / pictureWidth, deviceHeight / pictureHeight);
    let factor;
    let scaleCapped = false;
    if (scale > 0) {
        const most = Math.max(1, Math.floor(fits / ratio));
        scaleCapped = scale > most;
        factor = Math.min(scale, most) * ratio;
    } else {
        const whole = Math.floor(fits);
        factor = !fill && whole >= 1 && whole / fits >= wholeShare - 1e-9 ? whole : fits;
    }
    const exact = Math.abs(factor - Math.round(factor)) < 1e-6;
    if (exact) factor = Math.round(factor);
    const width = Math.round(pictureWidth * factor) / ratio;
    const height = Math.round(pictureHeight * factor) / ratio;
    const onDevice = (v) => Math.round(v * ratio) / ratio;

    // The picture stays where it is whether the captions are on or not: they take the room
    // at its right where there is enough of it.
    const left = onDevice(Math.max(0, (room.width - width) / 2));
    const besideRoom = room.width - left - width - 2 * sideGap;
    // Centred, or as high as it takes to leave the status line its room under the picture.
    const free = room.height - height;
    const top = onDevice(Math.max(0, free >= 2 * infoHeight || free < infoHeight ? free / 2
        : free - infoHeight));
    const picture = { left, top, width, height };

    const below = room.height - (top + height);
    // Under the picture, the status line keeps its room at the foot.
    const underRoom = below - infoHeight;
    const laid = captions && captionRule ? captionBox(room, picture, infoHeight, captionRule)
        : { place: 'over', ...picture, fontSize: 14 };
    const caption = { left: laid.left, top: laid.top, width: laid.width, height: laid.height,
        over: laid.place === 'over', fontSize: laid.fontSize, place: laid.place };
    const side = caption.place === 'beside';
    const under = caption.place === 'below';

    let info;
    if (side) {
        info = { ...caption, beside: true };
    } else if (under) {
        info = { left: 0, top: top + height + underRoom, width: room.width, height: infoHeight,
            over: false, beside: false };
    } else if (below >= infoHeight) {
        info = { left: 0, top: top + height, width: room.width, height: below, over: false,
            beside: false };
    } else if (besideRoom >= sideWidth) {
        info = { left: left + width + sideGap, top, width: besideRoom, height, over: false,
            beside: true };
    } else {
        info = { left, top, width, height, over: true, beside: false };
    }
    return { picture, factor, upscale: exact ? 0 : Math.max(1, Math.ceil(factor)), caption, info,
        scaleCapped };
}
