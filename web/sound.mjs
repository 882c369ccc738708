// sound.mjs - the page's speakers: Web Audio at the show's rate.
// Owns: the AudioContext and its output node, an AudioWorklet (sound-worklet.js) where the
// browser has one, else a ScriptProcessor playing the same SoundQueue on the page's thread,
// the visitor's volume and mute (a gain after either), and the latest figures of what was
// played.
import { SoundQueue, leadSeconds, showRate } from './sound-queue.mjs';

export class SoundOutput {
    constructor() {
        this.context = null;
        this.node = null;
        this.fallback = null; // the SoundQueue when there is no worklet
        this.figures = { played: 0, peak: 0, dropouts: 0, queued: 0 };
        this.kind = 'none';
        this.gain = null;
        this.volume = 1;
        this.muted = false;
    }

    // Makes the context (suspended until a click or a key lets it run) and its node.
    async open() {
        const Context = window.AudioContext ?? window.webkitAudioContext;
        if (!Context) return;
        // 'playback': larger device buffers, fewer wake-ups; the picture waits for its sound
        // by the latency the context reports (leadMs), so the two stay together.
        try {
            this.context = new Context({ sampleRate: showRate, latencyHint: 'playback' });
        } catch {
            this.context = new Context(); // a browser that will not run at 48 kHz: converted
        }
        this.gain = this.context.createGain();
        this.gain.connect(this.context.destination);
        this.setVolume(this.volume, this.muted);
        if (this.context.audioWorklet && window.AudioWorkletNode) {
            try {
                await this.context.audioWorklet.addModule(new URL('./sound-worklet.js', import.meta.url));
                this.node = new AudioWorkletNode(this.context, 'show-sound',
                    { numberOfInputs: 0, outputChannelCount: [2] });
                this.node.port.onmessage = ({ data }) => { this.figures = data; };
                this.node.connect(this.gain);
                this.kind = 'worklet';
                return;
            } catch (e) {
                console.warn('show: no AudioWorklet, playing through a ScriptProcessor', e);
            }
        }
        this.fallback = new SoundQueue(this.context.sampleRate);
        this.node = this.context.createScriptProcessor(2048, 0, 2);
        this.node.onaudioprocess = ({ outputBuffer }) => {
            this.fallback.fill(outputBuffer.getChannelData(0), outputBuffer.getChannelData(1));
            const { played, peak, dropouts, queued } = this.fallback;
            this.figures = { played, peak, dropouts, queued };
        };
        this.node.connect(this.gain);
        this.kind = 'script-processor';
    }

    // Lets the sound run: call from a click or a key.
    resume() {
        if (this.context && this.context.state !== 'running') this.context.resume();
    }

    suspend() {
        if (this.context && this.context.state === 'running') this.context.suspend();
    }

    running() {
        return this.context?.state === 'running';
    }

    // volume: 0..1.
    setVolume(volume, muted) {
        this.volume = volume;
        this.muted = muted;
        if (this.gain) this.gain.gain.value = muted ? 0 : volume * volume; // heard as even steps
    }

    send(message, transfer) {
        if (this.fallback) {
            if (message.reset) this.fallback.reset();
            if (message.samples) this.fallback.push(message.samples, message.fresh);
            if (message.clear) this.fallback.clear();
            if (message.held !== undefined) this.fallback.held = message.held;
        } else if (this.node) {
            this.node.port.postMessage(message, transfer ?? []);
        }
    }

    // Interleaved stereo int16 just rendered (a view into the module's memory: copied);
    // fresh: it starts again after a seek.
    push(view, fresh) {
        if (!this.node || !this.running()) return; // not let run yet: the sound is not kept
        const samples = new Int16Array(view);
        this.send({ samples, fresh }, [samples.buffer]);
    }

    // A new show: nothing queued, and its figures from zero.
    reset() {
        this.send({ reset: true });
        this.figures = { played: 0, peak: 0, dropouts: 0, queued: 0 };
    }

    // The show paused (nothing more comes for now) or went on. Held, the output stops too: its
    // threads cost the machine as much silent as playing.
    hold(held) {
        this.send({ held });
        if (held) this.send({ clear: true });
        if (held) this.suspend();
        else if (!document.hidden) this.resume();
    }

    // How far behind the show's clock its sound is heard: what the queue keeps, and the
    // output's own latency (0 without sound).
    leadMs() {
        if (!this.node) return 0;
        const output = (this.context.outputLatency || 0) + (this.context.baseLatency || 0);
        return 1000 * (leadSeconds + output);
    }

    seconds() {
        return this.figures.played / showRate;
    }
}
