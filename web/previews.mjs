// previews.mjs - the previews over the timeline bar and the chapter menu of the page.
// Owns: the canvas over the picture where the show's module puts the preview of the tick under
// the pointer on the bar (drawn by the module at the picture's CSS pixels, never on the
// picture's own canvas), placed where the module says but above the control strip, with the
// captions over the picture lifted above it while it shows; the previews' times from the
// pointer's move to the canvas (showStatus.previews: count, medianMs, slowestMs); and the chapter
// menu in the strip, filled from the module's list: choosing a chapter seeks to its start.
const gapPx = 4; // between the strip and a preview above it

export class Previews {
    // canvas: the preview's; menu: a <select>; screen: the picture's box; stage: where the
    // captions' room is set; controlsHeight(): the strip and the timeline's touch area from the
    // picture's foot, in CSS pixels; seekTo(tick) queues a seek for the show.
    constructor({ canvas, menu, screen, stage, status, controlsHeight, seekTo }) {
        Object.assign(this, { canvas, menu, screen, stage, status, controlsHeight });
        this.context = canvas.getContext('2d');
        this.image = null;
        this.times = [];
        status.previews = { count: 0, medianMs: 0, slowestMs: 0 };
        status.preview = null; // { left, top, width, height } on the picture, in CSS pixels
        menu.addEventListener('change', () => {
            const tick = Number.parseInt(menu.value, 10);
            menu.value = '';
            menu.blur(); // the keys go to the show again
            if (tick >= 0) seekTo(tick);
        });
    }

    // The module's preview (null: hidden), RGBA width x height for (x, y) of the picture's CSS
    // pixels; askedMs: performance.now() when the pointer asked for it; fresh: of that tick.
    show(rgba, width, height, x, y, askedMs, fresh) {
        if (!rgba) {
            this.canvas.hidden = true;
            this.status.preview = null;
            this.screen.classList.remove('previewing');
            return;
        }
        if (this.canvas.width !== width || this.canvas.height !== height || !this.image) {
            this.canvas.width = width;
            this.canvas.height = height;
            this.canvas.style.width = `${width}px`;
            this.canvas.style.height = `${height}px`;
            this.image = this.context.createImageData(width, height);
        }
        // Above the strip, which stands over the bar while the bar is up.
        const top = Math.max(0, Math.min(y, this.screen.clientHeight - this.controlsHeight() - height - gapPx));
        this.canvas.style.left = `${x}px`;
        this.canvas.style.top = `${top}px`;
        this.image.data.set(rgba);
        this.context.putImageData(this.image, 0, 0);
        this.canvas.hidden = false;
        this.status.preview = { left: x, top, width, height };
        this.stage.style.setProperty('--preview-height', `${this.screen.clientHeight - top - this.controlsHeight()}px`);
        this.screen.classList.add('previewing');
        if (fresh) this.measure(performance.now() - askedMs);
    }

    measure(ms) {
        this.times.push(ms);
        const sorted = [...this.times].sort((a, b) => a - b);
        this.status.previews = {
            count: sorted.length,
            medianMs: sorted[Math.floor(sorted.length / 2)],
            slowestMs: sorted[sorted.length - 1],
        };
    }

    // One chapter of the module's list, in order: its first tick, its time (m:ss.s), its title.
    addChapter(tick, time, title) {
        if (this.menu.options.length === 0) {
            const heading = document.createElement('option');
            heading.value = '';
            heading.textContent = 'Chapters';
            this.menu.append(heading);
        }
        const option = document.createElement('option');
        option.value = String(tick);
        option.textContent = `${time}  ${title}`;
        this.menu.append(option);
        this.menu.disabled = false;
    }

    // A new show starts: its module sends the list again.
    reset() {
        this.menu.replaceChildren();
        this.menu.disabled = true;
        this.show(null);
    }
}
