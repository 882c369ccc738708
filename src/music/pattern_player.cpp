/*
 * Turns a module into changing channel records, paced by the card's timer interrupt. initPlayer
 * resets the card, loads the song and starts the clock; from then on playerTick adds a step to a
 * 32-bit phase, and an overflow of that phase starts a module tick. A module tick either reads a
 * new row or runs the effects of the current one, leaving pitch, volume and trigger in the channel
 * records. Those records reach the card a few interrupts later, when playerTick passes them to the
 * voice output in two separate steps.
 */
#include "music/pattern_player.h"

#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace show::music {

namespace {

constexpr uint8_t ResetHold = 0;
constexpr uint8_t ResetRun = 1;
constexpr uint8_t ResetRunWithOutput = 7;
// The register takes the voice count less one, with the two top bits set: 0xC0 + 19 = 0xD3.
constexpr uint8_t TwentyVoices = 0xC0 + 20 - 1;
constexpr uint8_t RampRateFastest = 0x3F;
constexpr uint8_t MixLineOutOn = 0x01; // line output on, interrupt latches off
constexpr int kPlayedVoices = 20;
constexpr uint16_t kRestartLimit = 120; // a restart position at or above it restarts at 0

enum Effect : uint8_t {
    Arpeggio = 0x0,
    SlideUp = 0x1,
    SlideDown = 0x2,
    TonePortamento = 0x3,
    Vibrato = 0x4,
    PortamentoVolumeSlide = 0x5,
    VibratoVolumeSlide = 0x6,
    SampleOffset = 0x9,
    VolumeSlide = 0xA,
    PositionJump = 0xB,
    SetVolume = 0xC,
    PatternBreak = 0xD,
    Extended = 0xE,
    SetSpeed = 0xF,
};

// Extended effects, by the parameter's high nibble.
enum ExtendedEffect : uint8_t {
    FineSlideUp = 0x1,
    FineSlideDown = 0x2,
    Retrigger = 0x9,
    FineVolumeUp = 0xA,
    FineVolumeDown = 0xB,
    NoteCut = 0xC,
    NoteDelay = 0xD,
};

bool isExtended(const ChannelState& channel, uint8_t which)
{
    return channel.effect == Extended && (channel.parameter >> 4) == which;
}

uint16_t highestNotePeriod(const ChannelState& channel) // B-3
{
    return PeriodTable[channel.finetuneRow & 15][kNotes - 1];
}

uint16_t lowestNotePeriod(const ChannelState& channel) // C-1
{
    return PeriodTable[channel.finetuneRow & 15][0];
}

// Takes an int so that a slide below zero is still caught: in finetune row 0, period 120 less 255
// is -135 and becomes 113. The limits follow the channel's finetune row.
uint16_t clampPeriod(const ChannelState& channel, int period)
{
    return static_cast<uint16_t>(std::clamp(period, static_cast<int>(highestNotePeriod(channel)),
                                            static_cast<int>(lowestNotePeriod(channel))));
}

} // namespace

// The hook is kept by reference, so its owner must outlive the player, and a hook assigned after
// construction is still seen by moduleTick.
PatternPlayer::PatternPlayer(platform::Machine& m, const ModuleTickHook& hook)
    : card(m), machine(m), onModuleTick(hook), loader(m, card), voices(card)
{
}

uint16_t PatternPlayer::frequencyOf(uint32_t period) const
{
    // Periods outside the table arise only from a portamento toward a cut or unset note:
    // they take the nearest entry, and period 0 is silence.
    if (period == 0)
        return 0;
    const uint32_t p = std::clamp<uint32_t>(period, kLowestPeriod, kHighestPeriod);
    return FrequencyTable[p - kLowestPeriod];
}

void PatternPlayer::initPlayer()
{
    initPlayerWith([this] {
        const int result = loadModule(ModuleFileName);
        if (result != 0)
            std::fprintf(stderr, "warning: music module \"%s\": %s; the show plays without music\n",
                         machine.dos.hostPath(ModuleFileName).c_str(),
                         machine.dos.errorText().c_str());
        return result;
    });
}

void PatternPlayer::initPlayer(std::span<const uint8_t> module)
{
    initPlayerWith([&] {
        loader.loadModuleImage(module, song);
        return 0;
    });
}

// The order matters: the table, card and song state are ready before the clock starts, and
// interrupts are enabled last so that no tick meets half-built state. The result of load is not
// tested here, because playerTick returns at once while song.loaded is false.
void PatternPlayer::initPlayerWith(const std::function<int()>& load)
{
    for (uint32_t p = kLowestPeriod; p <= kHighestPeriod; ++p)
        FrequencyTable[p - kLowestPeriod] = frequencyWordOfPeriod(p);
    resetCard();
    setSongDefaults();
    load();
    startPlayerClock();
    machine.cpu.enableInterrupts();
}

void PatternPlayer::resetCard()
{
    card.writeRegister8(CardRegister::Reset, ResetHold);
    card.cardPause();
    card.writeRegister8(CardRegister::Reset, ResetRun);
    card.cardPause();
    card.writeRegister8(CardRegister::DmaControl, 0);
    card.writeRegister8(CardRegister::TimerControl, 0);
    card.writeRegister8(CardRegister::SamplingControl, 0);
    card.writeRegister8(CardRegister::ActiveVoices, TwentyVoices);
    // The values read are discarded; the reads are made to acknowledge interrupts left pending in
    // the card. The register reads are repeated below, once the voices have been stopped.
    card.readPort(CardPort::IrqStatus);
    card.readRegister8(CardRegister::DmaControl);
    card.readRegister8(CardRegister::SamplingControl);
    card.readRegister8(CardRegister::VoiceIrqSource);
    // Stops 32 voices, not just the 20 that are played, so nothing left running by an earlier
    // program sounds when the output is enabled below.
    for (int voice = 31; voice >= 0; --voice) {
        card.selectVoice(static_cast<uint8_t>(voice));
        card.writeRegister8(CardRegister::VoiceControl, VoiceStop);
        card.writeRegister8(CardRegister::RampControl, RampStop);
    }
    card.readRegister8(CardRegister::DmaControl);
    card.readRegister8(CardRegister::SamplingControl);
    card.readRegister8(CardRegister::VoiceIrqSource);
    card.writeRegister8(CardRegister::Reset, ResetRunWithOutput);
    for (int voice = 0; voice < kPlayedVoices; ++voice) {
        card.selectVoice(static_cast<uint8_t>(voice));
        card.writeRegister8(CardRegister::RampRate, RampRateFastest);
        card.writeRegister16(CardRegister::Volume, VolumeTable[0]);
    }
}

void PatternPlayer::setSongDefaults()
{
    // Row 64 counts as past the end of a pattern, and ticksLeft 1 runs out on the first module
    // tick. Together they make that tick call playRow, which then fetches position 0 instead of
    // continuing a pattern.
    row = 64;
    songPosition = 0;
    speed = 6;
    ticksLeft = 1;
}

int PatternPlayer::loadModule(const std::string& dosName)
{
    return loader.loadModule(dosName, song);
}

void PatternPlayer::startPlayerClock()
{
    for (ChannelState& channel : channels) {
        channel.frequency = 0;
        channel.volume = 0;
    }
    tickStep = kStartTickStep;
    tickPhase = 0;
    // Starting beyond 4 and 5 keeps playerTick from sending channels to the card before the first
    // module tick has set subTick to 0.
    subTick = 20;
    card.writePort(CardPort::MixControl, MixLineOutOn);
}

void PatternPlayer::playerTick()
{
    if (!song.loaded)
        return;
    ++subTick;
    const uint32_t before = tickPhase;
    tickPhase += tickStep;
    // An unsigned sum smaller than before means the phase wrapped, which is a module tick. The
    // remainder stays in tickPhase, so the average rate is kept: at 46/1000 per interrupt the
    // first wrap comes on interrupt 22 (1012/1000) and carries 12/1000 over.
    if (tickPhase < before) {
        subTick = 0;
        moduleTick();
        return;
    }
    const std::span<ChannelState> inUse(channels.data(),
                                        static_cast<std::size_t>(song.channelCount));
    // Fading and programming take separate interrupts, the fade first. Both fit before the next
    // module tick even at the highest tempo, 255, where ticks are at least 10 interrupts apart.
    if (subTick == 4)
        voices.fadeVoices(inUse, masterVolume);
    else if (subTick == 5)
        voices.programVoices(inUse, song, masterVolume);
}

void PatternPlayer::moduleTick()
{
    // ticksLeft counts down to the next row, so speed 6 gives one row tick followed by five effect
    // ticks.
    if (--ticksLeft == 0)
        playRow();
    else
        playTickEffects();
    if (onModuleTick)
        traceModuleTick();
}

void PatternPlayer::traceModuleTick()
{
    ModuleTickTrace trace;
    trace.position = playingPosition;
    trace.pattern = playingPattern;
    trace.row = playingRow;
    // playRow leaves ticksLeft equal to speed, even after a speed command, so the row's own tick
    // gives 0. At speed 6 the next tick has ticksLeft 5 and gives 1.
    trace.tickInRow = static_cast<uint16_t>(speed - ticksLeft);
    trace.speed = speed;
    trace.channelCount = song.channelCount;
    for (int c = 0; c < song.channelCount; ++c) {
        const ChannelState& channel = channels[static_cast<std::size_t>(c)];
        trace.channels[static_cast<std::size_t>(c)] = {
            .sample = channel.sampleNumber, .period = channel.period, .volume = channel.volume};
    }
    onModuleTick(trace);
}

void PatternPlayer::playRow()
{
    // Must come before the cells are read, since a speed command in this row overwrites ticksLeft.
    ticksLeft = speed;
    const uint32_t channelCount = static_cast<uint32_t>(song.channelCount);
    if (row >= kRowsPerPattern) {
        if (songPosition >= song.songLength)
            songPosition = song.restartPosition < kRestartLimit ? song.restartPosition : 0;
        if (songPosition >= kOrderEntries) // only with a song of no positions at all
            songPosition = 0;
        const uint32_t pattern = song.OrderTable[songPosition];
        // A pattern takes 64 rows of 4 bytes per channel, hence 256. With 4 channels, pattern 3
        // entered at row 10 starts at 3 x 4 x 256 + 10 x 4 x 4 = 3232.
        patternCursor = pattern * channelCount * 256 + breakRow * channelCount * 4;
        row = breakRow;
        // The break row serves one pattern change; the next pattern starts at row 0 unless another
        // break sets it.
        breakRow = 0;
        playingPosition = songPosition;
        playingPattern = static_cast<uint16_t>(pattern);
        // From here songPosition names the next position, which a position jump may overwrite;
        // playingPosition keeps the current one for the trace.
        ++songPosition;
    }
    playingRow = row;
    for (uint32_t c = 0; c < channelCount; ++c) {
        ChannelState& channel = channels[c];
        const uint8_t* cell = song.PatternArea.data() + patternCursor + c * kCellBytes;
        // The sample number is split over the high nibbles of bytes 0 and 2, and the period has 12
        // bits. Bytes 11 AC 2C 20 (hex) give sample 0x12, period 0x1AC = 428, effect 0xC and
        // parameter 0x20.
        const uint16_t sample = static_cast<uint16_t>((cell[0] & 0xF0) | (cell[2] >> 4));
        const uint16_t period = static_cast<uint16_t>((cell[0] & 0x0F) << 8 | cell[1]);
        const uint8_t effect = cell[2] & 0x0F;
        const uint8_t parameter = cell[3];

        channel.previousVolume = channel.volume;
        // Sample numbers above 31 name no slot: the cell is read as giving no sample.
        if (sample != 0 && sample <= kMaxSamples) {
            // The sample is taken before the note because the note's period is looked up in the
            // finetune row set here.
            const SampleSlot& slot = song.slots[sample - 1u];
            channel.previousSampleNumber = channel.sampleNumber;
            channel.sampleNumber = sample;
            // A stored volume of 64 becomes 63, the last index of VolumeTable.
            channel.volume = std::min<uint16_t>(slot.volume, 63);
            channel.trigger = SampleChange;
            channel.startAddress = slot.start;
            channel.end = slot.length;
            channel.loopStart = slot.loopStart;
            channel.loopLength = slot.loopLength;
            channel.finetuneRow = slot.finetune;
            channel.voiceMode = 0;
            if (slot.loopLength > 2) {
                channel.voiceMode = 8;
                // The sum is made in 32 bits so it cannot wrap. A loop that fits moves the end to
                // the loop's end; one reaching past the sample leaves the end at the sample's
                // length.
                if (static_cast<uint32_t>(slot.loopStart) + slot.loopLength <= slot.length)
                    channel.end = static_cast<uint16_t>(slot.loopStart + slot.loopLength);
            }
        }
        if (period != 0) {
            // The cell's period is used to find a note number, which is then read from the
            // channel's finetune row: 428 is note 12, and in row 1 that note has period 425.
            channel.notePeriod = PeriodTable[channel.finetuneRow & 15][noteOfPeriod(period)];
            const bool delayed = effect == Extended && (parameter >> 4) == NoteDelay;
            if (effect == TonePortamento || effect == PortamentoVolumeSlide) {
                // the note is the portamento's target
            } else if (delayed) {
                // Also cancels the SampleChange set above, so a delayed cell triggers nothing
                // until tickAction reaches its tick.
                channel.trigger = NoTrigger;
            } else {
                channel.trigger = NoteStart;
                channel.vibratoPosition = 0;
                channel.period = channel.notePeriod;
                channel.frequency = frequencyOf(channel.period);
            }
        }
        channel.arpeggioStep = 0;
        channel.effect = effect;
        channel.parameter = parameter;
        // Arpeggio and vibrato alter the frequency but not the period, so this removes an offset
        // left by an earlier row. Note cut and note delay are left out: the old sound goes on
        // unchanged until their tick. effect and parameter must already be stored, as isExtended
        // reads them.
        if (effect >= 7 && !isExtended(channel, NoteCut) && !isExtended(channel, NoteDelay))
            channel.frequency = frequencyOf(channel.period);
        rowAction(channel);
        channel.tickInRow = 0;
    }
    // Position jump and pattern break set row to 63, so this makes it 64 and the next playRow
    // changes pattern. The remaining channels of the current row are still read, because
    // patternCursor is untouched.
    ++row;
    patternCursor += channelCount * kCellBytes;
}

// Runs once per cell on the row's tick. It applies immediate effects and prepares the values that
// tickAction uses on the following ticks.
void PatternPlayer::rowAction(ChannelState& channel)
{
    const uint8_t x = channel.parameter >> 4;
    const uint8_t y = channel.parameter & 0x0F;
    switch (channel.effect) {
    case Arpeggio: {
        const auto& periods = PeriodTable[channel.finetuneRow & 15];
        const int n = noteOfPeriod(channel.period);
        // Offsets past the last note stop at it. For note 12 in row 0, parameter 0x47 gives notes
        // 12, 16 and 19: periods 428, 339 and 285.
        channel.arpeggioPeriods = {periods[n], periods[std::min(n + x, kNotes - 1)],
                                   periods[std::min(n + y, kNotes - 1)]};
        break;
    }
    case TonePortamento:
        // Parameter 0 repeats the last speed. It is written back into parameter, so tickAction
        // needs no special case.
        if (channel.parameter == 0)
            channel.parameter = channel.portamentoSpeed;
        else
            channel.portamentoSpeed = channel.parameter;
        break;
    case Vibrato:
        // A zero nibble keeps the previous speed or depth, each independently of the other.
        if (x)
            channel.vibratoSpeed = static_cast<uint8_t>(x << 4);
        if (y)
            channel.vibratoDepth = y;
        channel.parameter = static_cast<uint8_t>(channel.vibratoSpeed | channel.vibratoDepth);
        break;
    case SampleOffset:
        // The parameter counts blocks of 256 bytes, held below the channel's end: 0x10 asks for
        // 4096, but an end of 3000 gives 2999.
        channel.sampleOffset =
            channel.end == 0 ? 0
                             : std::min<uint16_t>(static_cast<uint16_t>(channel.parameter * 256),
                                                  static_cast<uint16_t>(channel.end - 1));
        break;
    case PositionJump:
        songPosition = channel.parameter;
        row = kRowsPerPattern - 1;
        break;
    case SetVolume:
        channel.volume = std::min<uint16_t>(channel.parameter, 63);
        break;
    case PatternBreak: {
        row = kRowsPerPattern - 1;
        // The parameter is read as two decimal digits, so 0x12 means row 12. songPosition is left
        // alone, which lets a jump and a break in one row combine in either order.
        const uint8_t q = std::min<uint8_t>(channel.parameter, 0x63);
        // A low digit above 9 (0x5F is 65) would name a row past the pattern: row 63 instead.
        breakRow = std::min<uint16_t>(static_cast<uint16_t>(10 * (q >> 4) + (q & 15)), 63);
        break;
    }
    case Extended:
        switch (x) {
        case FineSlideUp:
            // A smaller period is a higher pitch, so sliding up subtracts.
            channel.period = clampPeriod(channel, channel.period - y);
            channel.frequency = frequencyOf(channel.period);
            break;
        case FineSlideDown:
            channel.period = clampPeriod(channel, channel.period + y);
            channel.frequency = frequencyOf(channel.period);
            break;
        case FineVolumeUp:
            channel.volume = std::min<uint16_t>(static_cast<uint16_t>(channel.volume + y), 63);
            break;
        case FineVolumeDown:
            channel.volume = channel.volume > y ? static_cast<uint16_t>(channel.volume - y) : 0;
            break;
        default:
            break;
        }
        break;
    case SetSpeed:
        if (channel.parameter == 0)
            break;
        // Values 1 to 31 set ticks per row and apply to this row at once; 32 and above set the
        // tempo instead.
        if (channel.parameter < 32) {
            speed = channel.parameter;
            ticksLeft = channel.parameter;
        } else {
            // The division drops the fraction, then h/1040 is scaled to the 32-bit phase. Tempo
            // 125 gives h = 50, a module tick about every 20.8 interrupts.
            const uint64_t h = 2u * channel.parameter / 5u;
            tickStep = static_cast<uint32_t>((h << 32) / 1040u);
        }
        break;
    default:
        break;
    }
}

void PatternPlayer::playTickEffects()
{
    for (int c = 0; c < song.channelCount; ++c) {
        ChannelState& channel = channels[static_cast<std::size_t>(c)];
        channel.previousVolume = channel.volume;
        ++channel.tickInRow;
        // Advances before the effect runs, so an arpeggio's first effect tick uses entry 1, then
        // 2, then 0.
        channel.arpeggioStep = static_cast<uint16_t>((channel.arpeggioStep + 1) % 3);
        if (channel.effect != 0 || channel.parameter != 0)
            tickAction(channel);
    }
}

void PatternPlayer::volumeSlide(ChannelState& channel, int amount)
{
    channel.volume = static_cast<uint16_t>(std::clamp(channel.volume + amount, 0, 63));
}

// Moves the period toward notePeriod and stops exactly there, whichever side it starts from.
void PatternPlayer::tonePortamento(ChannelState& channel, uint8_t portamentoSpeed)
{
    if (channel.period < channel.notePeriod)
        channel.period = static_cast<uint16_t>(
            std::min<int>(channel.period + portamentoSpeed, channel.notePeriod));
    else if (channel.period > channel.notePeriod)
        channel.period = static_cast<uint16_t>(
            std::max<int>(channel.period - portamentoSpeed, channel.notePeriod));
    channel.frequency = frequencyOf(channel.period);
}

// Swings the frequency around the period without changing the period, so the swings do not add up.
void PatternPlayer::vibrato(ChannelState& channel)
{
    const int vibratoSpeed = channel.vibratoSpeed >> 4;
    channel.vibratoPosition = static_cast<uint8_t>(channel.vibratoPosition + 4 * vibratoSpeed);
    // The position's low seven bits cover half a cycle and bit 7 picks the sign; a full cycle is
    // 256, or 16 ticks at speed 4. At position 64 with depth 4, 255 x 4 >> 7 = 7, subtracted from
    // the period.
    int delta = (VibratoSine[(channel.vibratoPosition >> 2) & 31] * channel.vibratoDepth) >> 7;
    if (!(channel.vibratoPosition & 0x80))
        delta = -delta;
    channel.frequency = frequencyOf(clampPeriod(channel, channel.period + delta));
}

void PatternPlayer::tickAction(ChannelState& channel)
{
    const uint8_t x = channel.parameter >> 4;
    const uint8_t y = channel.parameter & 0x0F;
    switch (channel.effect) {
    case Arpeggio:
        channel.frequency = frequencyOf(channel.arpeggioPeriods[channel.arpeggioStep % 3]);
        break;
    case SlideUp:
        channel.period = clampPeriod(channel, channel.period - channel.parameter);
        channel.frequency = frequencyOf(channel.period);
        break;
    case SlideDown:
        channel.period = clampPeriod(channel, channel.period + channel.parameter);
        channel.frequency = frequencyOf(channel.period);
        break;
    case TonePortamento:
        tonePortamento(channel, channel.parameter);
        break;
    case Vibrato:
        vibrato(channel);
        break;
    case PortamentoVolumeSlide:
        // Here the two nibbles are netted, so 0x32 raises the volume by 1; VolumeSlide ignores the
        // low nibble when the high one is set and would raise it by 3.
        volumeSlide(channel, x - y);
        // Uses the remembered speed, since this effect's parameter holds the volume slide.
        tonePortamento(channel, channel.portamentoSpeed);
        break;
    case VibratoVolumeSlide:
        volumeSlide(channel, x - y);
        vibrato(channel);
        break;
    case VolumeSlide:
        volumeSlide(channel, x ? x : -y);
        break;
    case Extended:
        switch (x) {
        case Retrigger:
            if (channel.tickInRow == y) {
                // Restarting the count makes the trigger repeat: at speed 6 with y = 2, the note
                // restarts on ticks 2 and 4.
                channel.tickInRow = 0;
                channel.trigger = NoteStart;
            }
            break;
        case NoteCut:
            if (channel.tickInRow == y) {
                channel.period = 0;
                channel.frequency = 0;
            }
            break;
        case NoteDelay:
            if (channel.tickInRow == y) {
                // Does what playRow held back for a delayed note, using the notePeriod it stored.
                channel.trigger = NoteStart;
                channel.vibratoPosition = 0;
                channel.period = channel.notePeriod;
                channel.frequency = frequencyOf(channel.period);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace show::music
