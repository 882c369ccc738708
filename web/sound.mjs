// sound.mjs - the page's speakers: Web Audio at the show's rate.
// Owns: the AudioContext and its output node, an AudioWorklet (sound-worklet.js) where the
// browser has one, else a ScriptProcessor playing the same SoundQueue on the page's thread,
// the visitor's volume and mute (a gain after either), the latest figures of what was
// played and when the sound last started at the output, and the word that no sound could
// start at all.
import { SoundQueue, leadSeconds, showRate } from './sound-queue.mjs';

// A context asked to run that is not running by then has no device to play on (Firefox's
// resume() then never settles).
const deviceWaitMs = 2000;
// Paused this long, the output stops: its threads cost the machine as much silent as playing.
// Until then it runs on silent, so that the sound comes back at once: restarting a stopped
// output takes some engines half a second (Firefox's).
const idleStopMs = 60000;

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
        this.startedAt = null; // performance.now() when the sound last started at the output
        this.onSilent = null;  // called when a context asked to run has not in deviceWaitMs
        this.onRunning = null; // called when the context runs
        this.deviceWait = 0;
        this.idleStop = 0;
    }

    // Makes the context (suspended until a click or a key lets it run) and its node.
    async open() {
        const Context = window.AudioContext ?? window.webkitAudioContext;
        if (!Context) return;
        // 'interactive': the smallest device buffers, so that a resume is heard at once
        // (Chromium's 'playback' took 70-104 ms from the key to the speakers, 'interactive'
        // 41-55 ms, for a few per cent of a core more). The picture waits for its sound by
        // the latency the context reports (leadMs), so the two stay together.
        try {
            this.context = new Context({ sampleRate: showRate, latencyHint: 'interactive' });
        } catch {
            this.context = new Context(); // a browser that will not run at 48 kHz: converted
        }
        this.context.addEventListener('statechange', () => { if (this.running()) this.onRunning?.(); });
        this.gain = this.context.createGain();
        this.gain.connect(this.context.destination);
        this.setVolume(this.volume, this.muted);
        if (this.context.audioWorklet && window.AudioWorkletNode) {
            try {
                await this.context.audioWorklet.addModule(new URL('./sound-worklet.js', import.meta.url));
                this.node = new AudioWorkletNode(this.context, 'show-sound',
                    { numberOfInputs: 0, outputChannelCount: [2] });
                this.node.port.onmessage = ({ data }) => {
                    if (data.started !== undefined) this.startedAt = this.performanceTime(data.started);
                    else this.figures = data;
                };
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
            const { played, peak, dropouts, queued, sounding } = this.fallback;
            if (sounding && !this.figures.sounding) this.startedAt = this.performanceTime(this.context.currentTime);
            this.figures = { played, peak, dropouts, queued, sounding };
        };
        this.node.connect(this.gain);
        this.kind = 'script-processor';
    }

    // Lets the sound run: call from a click or a key. Where one lets it and it does not start
    // in time, the page is told (onSilent) and the show plays on without it.
    resume() {
        clearTimeout(this.idleStop);
        this.idleStop = 0;
        if (this.running()) return;
        this.context?.resume().catch(() => {});
        // Not from a click or a key, the browser may refuse it yet: that is no missing device.
        if (this.deviceWait || navigator.userActivation?.isActive === false) return;
        this.deviceWait = setTimeout(() => {
            this.deviceWait = 0;
            if (!this.running() && !document.hidden) this.onSilent?.();
        }, deviceWaitMs);
    }

    // performance.now()'s time at which the output plays the context's time t. The output
    // timestamp says when a frame is heard where it puts that frame behind the one being
    // rendered (Chromium's); where it does not (Firefox's: the frame rendered now, heard now),
    // or it is on another clock (WebKitGTK's: far from now), the latency the context reports
    // is added to the time t is rendered.
    performanceTime(t) {
        const stamp = this.context.getOutputTimestamp?.();
        const now = performance.now();
        const rendered = now + 1000 * (t - this.context.currentTime);
        if (stamp?.performanceTime && Math.abs(stamp.performanceTime - now) < 1000) {
            const heard = stamp.performanceTime + 1000 * (t - stamp.contextTime);
            if (heard - rendered > 1) return heard;
        }
        return rendered + 1000 * (this.context.outputLatency || 0);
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

    // The show paused (nothing more comes for now) or went on. Held, the output runs on silent
    // for a while (idleStopMs), then stops; the sound queued stays for the resume.
    hold(held) {
        this.send({ held });
        clearTimeout(this.idleStop);
        this.idleStop = 0;
        if (held) {
            this.idleStop = setTimeout(() => this.suspend(), idleStopMs);
        } else if (!document.hidden) {
            this.resume();
        }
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
