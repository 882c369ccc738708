// The page's sound queue (web/sound-queue.mjs), in node: it runs dry only where the show's sound
// did not come in time. A gap the show makes itself (a seek, whose sound starts again fresh and
// fades in) is no dropout, a pause is none, a late chunk of sound that goes on is one, and a new
// show starts its figures from zero.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SoundQueue, leadSeconds, showRate } from '../../web/sound-queue.mjs';

const quantum = 128; // frames an AudioWorklet fills at a time
const chunkFrames = 800; // a frame of the show's sound at 60 Hz

const chunk = () => new Int16Array(2 * chunkFrames).fill(1000);

// Fills the output until the queue is empty and the next quantum runs dry.
function playDry(queue) {
    const left = new Float32Array(quantum), right = new Float32Array(quantum);
    for (let n = 0; n < 10000 && (queue.playing || queue.queued >= showRate * leadSeconds); n++)
        queue.fill(left, right);
}

// Queues enough for the queue to start playing.
function lead(queue, fresh = false) {
    for (let i = 0; i * chunkFrames < showRate * leadSeconds; i++) queue.push(chunk(), fresh && i === 0);
}

test('dropouts: where the sound ran dry while the show went on', () => {
    const cases = [
        { what: 'late sound that goes on', held: false, fresh: false, dropouts: 1 },
        { what: 'sound that starts afresh after a seek', held: false, fresh: true, dropouts: 0 },
        { what: 'the show paused', held: true, fresh: false, dropouts: 0 },
    ];
    for (const c of cases) {
        const queue = new SoundQueue(showRate);
        lead(queue);
        queue.held = c.held;
        playDry(queue);
        assert.equal(queue.dropouts, 0, `${c.what}: none counted before the next sound`);
        lead(queue, c.fresh);
        assert.equal(queue.dropouts, c.dropouts, c.what);
    }
});

test('dropouts: the same at another output rate', () => {
    const queue = new SoundQueue(44100);
    lead(queue);
    playDry(queue);
    lead(queue, true);
    playDry(queue);
    lead(queue);
    assert.equal(queue.dropouts, 1, 'only the gap that was not a fresh start');
});

test('a new show starts its figures from zero', () => {
    const queue = new SoundQueue(showRate);
    lead(queue);
    playDry(queue);
    lead(queue);
    assert.equal(queue.dropouts, 1);
    assert.ok(queue.played > 0 && queue.peak > 0);
    queue.reset();
    assert.deepEqual([queue.dropouts, queue.played, queue.peak, queue.queued], [0, 0, 0, 0]);
});

test('paused, the queue is silent and keeps its sound for the resume', () => {
    const left = new Float32Array(quantum), right = new Float32Array(quantum);
    const cases = [
        { what: 'resumed', fresh: false, first: 1000 / 32768 },
        { what: 'sought while paused', fresh: true, first: 0 },
    ];
    for (const c of cases) {
        const queue = new SoundQueue(showRate);
        lead(queue);
        queue.fill(left, right);
        const queued = queue.queued;
        queue.held = true;
        for (let n = 0; n < 100; n++) queue.fill(left, right);
        assert.ok(left.every((v) => v === 0) && right.every((v) => v === 0), `${c.what}: silent while paused`);
        assert.equal(queue.queued, queued, `${c.what}: nothing taken while paused`);
        assert.equal(queue.sounding, false, `${c.what}: not sounding while paused`);
        // A seek's sound while paused replaces what was kept, and waits for its own lead.
        if (c.fresh) queue.push(chunk(), true);
        queue.held = false;
        queue.fill(left, right);
        assert.equal(left[0], c.first, `${c.what}: the first sample after the resume`);
        assert.equal(queue.sounding, !c.fresh, `${c.what}: sounding again at once, or once its lead is in`);
    }
});
