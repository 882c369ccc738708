// sound-queue.mjs - the show's sound between the page and the speakers.
// Owns: the chunks of 48 kHz interleaved stereo not yet played, the lead kept before playing
// (so that the page's uneven turns do not starve the output), the rate conversion to the
// output's rate, and the figures: frames played, the largest magnitude, the dropouts (the
// times the sound ran dry while the show went on: a seek's gap, followed by a fresh start of
// the sound, is none).
// Used by the AudioWorklet (sound-worklet.js) and by the fallback without one (sound.mjs).
export const showRate = 48000;
export const leadSeconds = 0.06;
const leadFrames = showRate * leadSeconds; // played from once this much is queued
const mostFrames = showRate * 0.3;  // more than this queued (clocks drifting): drop the oldest

export class SoundQueue {
    constructor(outputRate) {
        this.step = showRate / outputRate;
        this.chunks = [];
        this.offset = 0;   // frames of chunks[0] already taken
        this.queued = 0;   // frames in the queue
        this.phase = 0;    // 0..1 between the last frame taken and the next
        this.last = [0, 0];
        this.next = [0, 0];
        this.playing = false;
        this.held = false; // the show is paused: silence, the queue kept for the resume
        this.dry = false;  // ran dry: a dropout, unless what comes next starts afresh
        this.played = 0;   // frames of the show's sound played
        this.peak = 0;
        this.peakRaw = 0; // the same, as a sample magnitude
        this.dropouts = 0;
    }

    // fresh: the sound starts again here after a gap of the show's own (a seek).
    push(samples, fresh = false) {
        // Sound from elsewhere in the show (a seek while paused): what was kept is not played.
        if (fresh && this.held) this.clear();
        if (this.dry && !fresh && !this.held) this.dropouts++;
        this.dry = false;
        this.chunks.push(samples);
        this.queued += samples.length / 2;
        while (this.queued > mostFrames && this.chunks.length > 1) {
            const first = this.chunks.shift();
            this.queued -= first.length / 2 - this.offset;
            this.offset = 0;
        }
    }

    // The output plays the show's sound (not paused, not filling up).
    get sounding() {
        return this.playing && !this.held;
    }

    clear() {
        this.chunks = [];
        this.offset = 0;
        this.queued = 0;
        this.playing = false;
        this.dry = false;
    }

    // The show starts again: its figures too.
    reset() {
        this.clear();
        this.played = 0;
        this.peak = 0;
        this.peakRaw = 0;
        this.dropouts = 0;
    }

    take() {
        const chunk = this.chunks[0];
        this.last = this.next;
        this.next = [chunk[2 * this.offset] / 32768, chunk[2 * this.offset + 1] / 32768];
        this.peak = Math.max(this.peak, Math.abs(this.next[0]), Math.abs(this.next[1]));
        this.played++;
        this.queued--;
        if (++this.offset === chunk.length / 2) {
            this.chunks.shift();
            this.offset = 0;
        }
    }

    // Fills the output's two channels: the queued sound, or silence while it fills up or the
    // show is paused. Paused, the lead stays queued, so that the sound comes back at once.
    fill(left, right) {
        if (this.held) {
            left.fill(0);
            right.fill(0);
            return;
        }
        if (!this.playing && this.queued >= leadFrames)
            this.playing = true;
        if (!this.playing) {
            left.fill(0);
            right.fill(0);
            return;
        }
        if (this.step === 1 && this.queued >= left.length) {
            // At the show's own rate: the frames as they are, one chunk at a time.
            for (let i = 0; i < left.length;) {
                const chunk = this.chunks[0];
                const n = Math.min(left.length - i, chunk.length / 2 - this.offset);
                for (let k = 0, at = 2 * this.offset; k < n; k++, at += 2) {
                    const l = chunk[at], r = chunk[at + 1];
                    left[i + k] = l / 32768;
                    right[i + k] = r / 32768;
                    const m = l < 0 ? -l : l, m2 = r < 0 ? -r : r;
                    if (m > this.peakRaw) this.peakRaw = m;
                    if (m2 > this.peakRaw) this.peakRaw = m2;
                }
                i += n;
                this.offset += n;
                this.queued -= n;
                this.played += n;
                if (this.offset === chunk.length / 2) {
                    this.chunks.shift();
                    this.offset = 0;
                }
            }
            this.peak = Math.max(this.peak, this.peakRaw / 32768);
            const last = this.chunks[0];
            if (last && this.offset > 0)
                this.next = [last[2 * this.offset - 2] / 32768, last[2 * this.offset - 1] / 32768];
            return;
        }
        for (let i = 0; i < left.length; i++) {
            if (this.playing) {
                this.phase += this.step;
                while (this.phase >= 1 && this.queued > 0) {
                    this.take();
                    this.phase -= 1;
                }
                if (this.phase >= 1) {
                    // Ran dry: silence until the lead is back.
                    this.playing = false;
                    this.phase = 0;
                    this.dry = !this.held;
                }
            }
            if (!this.playing) {
                left[i] = right[i] = 0;
                continue;
            }
            const t = this.phase;
            left[i] = this.last[0] + (this.next[0] - this.last[0]) * t;
            right[i] = this.last[1] + (this.next[1] - this.last[1]) * t;
        }
    }
}
