// sound-worklet.js - the AudioWorklet that plays the show's sound.
// Owns: nothing but its SoundQueue: chunks arrive from the page through the port, and every
// tenth of a second the figures go back to it, and at once the context's time when the sound
// starts playing (again).
import { SoundQueue } from './sound-queue.mjs';

class ShowSound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.queue = new SoundQueue(sampleRate);
        this.sinceReport = 0;
        this.sounding = false; // the queue sounded at the end of the last call
        this.port.onmessage = ({ data }) => {
            if (data.reset) this.queue.reset();
            if (data.samples) this.queue.push(data.samples, data.fresh);
            if (data.clear) this.queue.clear();
            if (data.held !== undefined) this.queue.held = data.held;
        };
    }

    process(inputs, outputs) {
        const [left, right] = outputs[0];
        this.queue.fill(left, right ?? new Float32Array(left.length));
        // As the last call left it: a resume's message comes between two calls.
        if (this.queue.sounding && !this.sounding) this.port.postMessage({ started: currentTime });
        this.sounding = this.queue.sounding;
        this.sinceReport += left.length;
        if (this.sinceReport >= sampleRate / 10) {
            this.sinceReport = 0;
            const { played, peak, dropouts, queued } = this.queue;
            this.port.postMessage({ played, peak, dropouts, queued });
        }
        return true;
    }
}

registerProcessor('show-sound', ShowSound);
