/*
 * Builds a complete four-channel tracker module in code, with integer arithmetic for the sounds.
 * composeSong joins three parts: samples rendered from small wave functions, patterns filled in
 * cell by cell, and the order in which the patterns play. Drums go on channel 0, bass on 1, melody
 * on 2, and pads or chip notes on 3. The helpers write into one shared grid where a later write
 * replaces an earlier one, so their order within a pattern matters. Noise and melodies draw on
 * Random with fixed seeds.
 */
#include "content/song.h"

#include "content/canvas.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace show::tools {

namespace {

// Periods of finetune 0, notes C-1..B-3; a note number counts semitones from C-1.
constexpr std::array<uint16_t, 36> NotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
static_assert(NotePeriods[12] == 428 && NotePeriods.back() == 113);

// Note 12 has period 428, so a frequency worked out against kRate is heard as such at note 12 and
// doubled at note 24.
constexpr int kRate = 8363; // the sample rate of a note played at period 428

enum SampleNumber : uint8_t {
    Kick = 1,
    Snare,
    Hat,
    OpenHat,
    Bass,
    Lead,
    Pad,
    Chip,
    Bell,
};

// Effect numbers of the format.
enum Effect : uint8_t {
    Arpeggio = 0x0,
    SlideUp = 0x1,
    SlideDown = 0x2,
    TonePortamento = 0x3,
    Vibrato = 0x4,
    SampleOffset = 0x9,
    VolumeSlide = 0xA,
    PositionJump = 0xB,
    SetVolume = 0xC,
    PatternBreak = 0xD,
    Extended = 0xE,
    SetSpeed = 0xF,
};
// Sub-commands of Extended sit in the high four bits and their amount in the low four, so kNoteCut
// | 3 cuts after three ticks.
constexpr uint8_t kFineSlideUp = 0x10;
constexpr uint8_t kFineSlideDown = 0x20;
constexpr uint8_t kRetrigger = 0x90;
constexpr uint8_t kNoteCut = 0xC0;
constexpr uint8_t kNoteDelay = 0xD0;

std::vector<int8_t> render(int length, const std::function<int(int)>& wave)
{
    std::vector<int8_t> data(static_cast<std::size_t>(length));
    // Calls wave once for each i in rising order, which the waves that carry phase, noise or
    // filter state from sample to sample rely on.
    for (int i = 0; i < length; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<int8_t>(std::clamp(wave(i), -127, 127));
    return data;
}

// A falling envelope 4096..0 over `length` samples, steeper with `power`.
int decay(int i, int length, int power)
{
    int64_t e = 4096;
    // Past length the result stays 0, so a short envelope can end inside a longer sample. Halfway
    // with power 2 it goes 4096, 2048, 1024.
    const int64_t left = std::max(0, length - i);
    for (int p = 0; p < power; ++p)
        e = e * left / length;
    return static_cast<int>(e);
}

std::array<ModuleSample, kModuleSamples> synthesizeSamples()
{
    std::array<ModuleSample, kModuleSamples> samples;
    auto set = [&](SampleNumber n, ModuleSample s) { samples[n - 1] = std::move(s); };
    {
        // A full cycle is 2^32, so the phase wraps by itself and its top eight bits are the angle
        // in 256 steps.
        uint32_t phase = 0;
        set(Kick,
            {.name = "kick", .data = render(2400, [&](int i) {
                                 // The pitch falls from 165 Hz at the start to 105 Hz after 300
                                 // samples and 58 Hz at the end.
                                 const int hz = 45 + 120 * 300 / (300 + i);
                                 phase += static_cast<uint32_t>(int64_t{hz} * 4294967296LL / kRate);
                                 return sin4096(static_cast<int>(phase >> 24)) * 127 / 4096 *
                                        decay(i, 2400, 1) / 4096;
                             })});
    }
    {
        Random noise(3);
        uint32_t phase = 0;
        set(Snare,
            {.name = "snare",
             .data = render(3000,
                            [&](int i) {
                                phase += static_cast<uint32_t>(int64_t{190} * 4294967296LL / kRate);
                                const int tone = sin4096(static_cast<int>(phase >> 24)) * 60 /
                                                 4096 * decay(i, 1200, 2) / 4096;
                                const int hiss =
                                    (noise.below(255) - 127) * decay(i, 3000, 3) / 4096;
                                return tone + hiss * 3 / 4;
                            }),
             .volume = 56});
    }
    struct Hiss {
        SampleNumber number;
        int length;
        const char* name;
    };
    for (const Hiss hiss : {Hiss{Hat, 700, "closed hat"}, Hiss{OpenHat, 3000, "open hat"}}) {
        Random noise(hiss.number);
        int last = 0;
        // A first difference of noise keeps only its hiss.
        auto wave = [&](int i) {
            const int n = noise.below(255) - 127;
            const int high = n - last;
            last = n;
            return high / 2 * decay(i, hiss.length, 2) / 4096;
        };
        set(hiss.number, {.name = hiss.name, .data = render(hiss.length, wave), .volume = 40});
    }
    {
        // A sawtooth through a closing low-pass; the tail repeats whole 64-sample cycles.
        int filtered = 0;
        set(Bass, {.name = "bass",
                   .data = render(4096,
                                  [&](int i) {
                                      const int saw = (i % 64) * 4 - 127;
                                      // The filter closes from 220 to 40 by sample 2160 and then
                                      // stays put, so the loop from 3072 repeats a steady sound;
                                      // its 1024 samples are 16 whole cycles.
                                      const int k = std::max(40, 220 - i / 12);
                                      filtered += (saw - filtered) * k / 256;
                                      return filtered;
                                  }),
                   .loopStart = 3072,
                   .loopLength = 1024});
    }
    set(Lead, {.name = "lead",
               .data = render(2048,
                              [](int i) {
                                  // Pulse width swinging once a loop, so the loop joins seamlessly.
                                  const int width = 16 + sin4096(i * 256 / 2048) * 10 / 4096;
                                  return (i % 32) < width ? 90 : -90;
                              }),
               .volume = 48,
               .loopStart = 0,
               .loopLength = 2048});
    set(Pad, {.name = "pad",
              .data = render(4096,
                             [](int i) {
                                 int v = 0;
                                 // Six harmonics of a 64-sample cycle, the h-th at 1/h strength.
                                 // sway scales each between half and one and a half, making h
                                 // whole turns in 4096 samples, so the loop joins.
                                 for (int h = 1; h <= 6; ++h) {
                                     // Partials fading in and out at their own rates over the loop.
                                     const int sway =
                                         4096 + sin4096(i * h * 256 / 4096 + h * 40) / 2;
                                     v += sin4096(i * h * 256 / 64) * sway / 4096 * 48 / h / 4096;
                                 }
                                 return v;
                             }),
              .volume = 40,
              .loopStart = 0,
              .loopLength = 4096});
    set(Chip, {.name = "chip",
               .data = render(256, [](int i) { return (i % 32) < 16 ? 70 : -70; }),
               .volume = 36,
               .loopStart = 0,
               .loopLength = 256});
    set(Bell, {.name = "bell",
               .data = render(6000,
                              [](int i) {
                                  // The modulator runs at three times the tone's frequency and at
                                  // the start shifts its angle by up to 768, three full turns. As
                                  // it fades, the sound goes from bright to a plain sine.
                                  const int index = 3 * decay(i, 6000, 2);
                                  const int modulator =
                                      sin4096(i * 3 * 256 / 32) * index / 4096 / 16;
                                  return sin4096(i * 256 / 32 + modulator) * 110 / 4096 *
                                         decay(i, 6000, 2) / 4096;
                              }),
               .volume = 50});
    return samples;
}

// A chord as its root note number and whether it is minor.
struct Chord {
    int root; // 0..11, C = 0
    bool minor;
};

// A minor, F, C, G, and below D minor, A minor, E, A minor; one chord a bar.
constexpr std::array<Chord, 4> VerseChords = {{{9, true}, {5, false}, {0, false}, {7, false}}};
constexpr std::array<Chord, 4> BreakChords = {{{2, true}, {9, true}, {4, false}, {9, true}}};

// One pattern being filled in. note() replaces the whole cell, effect included, while effect()
// leaves the period and sample alone, so an effect meant for a written note must be added after
// it.
class PatternBuilder {
public:
    ModuleCell& at(int row, int channel)
    {
        return pattern[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
    }
    void note(int row, int channel, int noteNumber, uint8_t sample, uint8_t effect = 0,
              uint8_t param = 0)
    {
        at(row, channel) = {NotePeriods[static_cast<std::size_t>(std::clamp(noteNumber, 0, 35))],
                            sample, effect, param};
    }
    void effect(int row, int channel, uint8_t effect, uint8_t param)
    {
        at(row, channel).effect = effect;
        at(row, channel).param = param;
    }
    ModulePattern pattern{};
};

void drums(PatternBuilder& p, bool busy)
{
    for (int bar = 0; bar < 4; ++bar) {
        const int b = bar * 16;
        p.note(b, 0, 12, Kick);
        p.note(b + 8, 0, 12, Kick);
        // Bars 1 and 3 of a busy pattern get an extra kick in the cell where the other bars have
        // the open hat.
        if (busy && bar % 2 == 1)
            p.note(b + 10, 0, 12, Kick);
        p.note(b + 4, 0, 12, Snare);
        p.note(b + 12, 0, 12, Snare);
        for (int r : {2, 6, 14})
            p.note(b + r, 0, 24, Hat, SetVolume, r == 6 ? 0x30 : 0x20);
        if (!(busy && bar % 2 == 1))
            p.note(b + 10, 0, 24, OpenHat, Extended, kNoteCut | 3);
    }
}

void bassLine(PatternBuilder& p, const std::array<Chord, 4>& chords, bool offsetAttack)
{
    for (int bar = 0; bar < 4; ++bar) {
        const int root = chords[static_cast<std::size_t>(bar)].root;
        const int b = bar * 16;
        for (int r : {0, 3, 6, 8, 11, 14}) {
            const int n = root + (r == 6 || r == 14 ? 12 : 0);
            if (offsetAttack && r % 2 == 1)
                p.note(b + r, 1, n, Bass, SampleOffset, 0x08); // starts past the attack: softer
            else
                p.note(b + r, 1, n, Bass);
        }
    }
}

// Chord tones around `centre` (a note number) for a melody to step through.
std::vector<int> chordTones(Chord c, int low, int high)
{
    std::vector<int> tones;
    for (int n = low; n <= high; ++n) {
        // Adding 12 keeps the remainder from going negative for notes below the root: note 5 over
        // root 7 gives 10. The degrees kept are root, minor or major third, and fifth.
        const int degree = ((n - c.root) % 12 + 12) % 12;
        if (degree == 0 || degree == (c.minor ? 3 : 4) || degree == 7)
            tones.push_back(n);
    }
    return tones;
}

// A melody over four bars: chord tones by small steps, held notes with vibrato, and, where
// asked, glides between notes with tone portamento.
void melody(PatternBuilder& p, int channel, uint8_t sample, const std::array<Chord, 4>& chords,
            uint32_t seed, int low, bool glide)
{
    constexpr std::array<std::array<int, 5>, 4> Rhythms = {
        {{0, 4, 6, 8, 12}, {0, 3, 6, 10, 12}, {0, 2, 4, 8, -1}, {0, 6, 8, 10, -1}}};
    Random random(seed);
    // Carried from bar to bar, so the tune stays at about the same height when the chord changes.
    int index = 3;
    for (int bar = 0; bar < 4; ++bar) {
        // The callers' ranges span at least twelve notes, so tones is not empty and the clamp
        // below has a valid upper end. A minor from 12 to 31 gives 12, 16, 21, 24, 28.
        const auto tones =
            chordTones(chords[static_cast<std::size_t>(bar)], low, std::min(low + 19, 35));
        const auto& rhythm = Rhythms[random.below(4)];
        for (std::size_t k = 0; k < rhythm.size() && rhythm[k] >= 0; ++k) {
            index = std::clamp(index + random.below(5) - 2, 0, static_cast<int>(tones.size()) - 1);
            const int row = bar * 16 + rhythm[k];
            const int next = (k + 1 < rhythm.size() && rhythm[k + 1] >= 0) ? rhythm[k + 1] : 16;
            const int length = next - rhythm[k];
            const int n = tones[static_cast<std::size_t>(index)];
            // With portamento the period is a target: sample 0 keeps the sounding note going while
            // it slides there. The first note of a bar is always struck.
            if (glide && k > 0 && length >= 4)
                p.at(row, channel) = {NotePeriods[static_cast<std::size_t>(n)], 0, TonePortamento,
                                      0x18};
            else
                p.note(row, channel, n, sample);
            // Parameter 0 carries on with the effect's last setting. A struck note of four rows or
            // more gets vibrato from its third row; a gliding one first continues its slide on the
            // second row.
            for (int r = 2; r < length; ++r)
                if (glide && k > 0 && length >= 4 && r < 3)
                    p.effect(row + r - 1, channel, TonePortamento, 0);
                else if (length >= 4)
                    p.effect(row + r, channel, Vibrato, r == 2 ? 0x46 : 0);
        }
    }
}

void arpeggios(PatternBuilder& p, const std::array<Chord, 4>& chords)
{
    for (int row = 0; row < kPatternRows; ++row) {
        const Chord c = chords[static_cast<std::size_t>(row / 16)];
        // The two digits are semitone offsets: 3 and 7 make a minor chord, 4 and 7 a major one.
        // The effect acts only on its own row, so every row repeats it.
        const uint8_t arp = c.minor ? 0x37 : 0x47;
        if (row % 4 == 0)
            p.note(row, 3, c.root + 12, Chip, Arpeggio, arp);
        else
            p.effect(row, 3, Arpeggio, arp);
    }
}

void padChords(PatternBuilder& p, int channel, const std::array<Chord, 4>& chords, uint8_t slide)
{
    // The high digit of slide raises the volume and the low one lowers it. A rising pad starts at
    // 8, the others at 64. At six ticks a row 0x10 adds 5 a row, so the pad is full after twelve
    // rows.
    for (int bar = 0; bar < 4; ++bar) {
        p.note(bar * 16, channel, chords[static_cast<std::size_t>(bar)].root + 12, Pad, SetVolume,
               slide >= 0x10 ? 0x08 : 0x40);
        for (int r = 1; r < 16; ++r)
            p.effect(bar * 16 + r, channel, VolumeSlide, slide);
    }
}

std::vector<ModulePattern> composePatterns()
{
    // The position in this vector is the pattern number that composeSong's orders use, so the
    // blocks below must keep their order.
    std::vector<ModulePattern> patterns;
    auto add = [&](PatternBuilder& p) { patterns.push_back(p.pattern); };

    { // 0: pads swell in over a ticking hat; the song's speed and tempo.
        PatternBuilder p;
        padChords(p, 3, VerseChords, 0x10);
        for (int r = 2; r < kPatternRows; r += 4)
            p.note(r, 0, 24, Hat, SetVolume, r % 8 == 2 ? 0x18 : 0x28);
        // A SetSpeed value below 32 is ticks a row and one from 32 up is the tempo, so setting
        // both takes two cells.
        p.effect(0, 0, SetSpeed, 6);
        p.effect(0, 1, SetSpeed, 125);
        add(p);
    }
    { // 1: the bass and the kick join.
        PatternBuilder p;
        padChords(p, 3, VerseChords, 0x00);
        bassLine(p, VerseChords, false);
        for (int r = 0; r < kPatternRows; r += 8)
            p.note(r, 0, 12, Kick);
        for (int r = 4; r < kPatternRows; r += 8)
            p.note(r, 0, 24, Hat, SetVolume, 0x20);
        add(p);
    }
    for (const auto& [seed, glide] : {std::pair{11u, false}, std::pair{23u, true}}) { // 2, 3: verse
        PatternBuilder p;
        drums(p, false);
        bassLine(p, VerseChords, false);
        melody(p, 2, Lead, VerseChords, seed, 12, glide);
        add(p);
    }
    for (const uint32_t seed : {31u, 47u}) { // 4, 5: chorus
        PatternBuilder p;
        drums(p, true);
        bassLine(p, VerseChords, seed == 47u);
        melody(p, 2, Lead, VerseChords, seed, 17, false);
        arpeggios(p, VerseChords);
        // Comes after drums() so that the roll replaces its snare at row 60 and hat at row 62. A
        // hit every two ticks makes three a row at speed 6.
        if (seed == 47u)
            for (int r = 60; r < 64; ++r)
                p.note(r, 0, 12, Snare, Extended, kRetrigger | 2);
        add(p);
    }
    { // 6: breakdown: bell and pad, the bass bending, hats cut short.
        PatternBuilder p;
        padChords(p, 3, BreakChords, 0x00);
        for (int bar = 0; bar < 4; ++bar) {
            const int b = bar * 16;
            p.note(b, 1, BreakChords[static_cast<std::size_t>(bar)].root, Bass);
            for (int r = 8; r < 12; ++r)
                p.effect(b + r, 1, bar % 2 == 0 ? SlideDown : SlideUp, 0x03);
            p.note(b + 12, 1, BreakChords[static_cast<std::size_t>(bar)].root + 12, Bass);
            p.note(b + 14, 0, 24, Hat, Extended, kNoteCut | 2);
        }
        melody(p, 2, Bell, BreakChords, 5, 19, false);
        // These replace any vibrato melody() left on the same rows, so they come after it.
        for (int b = 0; b < 64; b += 16) {
            p.effect(b + 5, 2, Extended, kFineSlideUp | 2);
            p.effect(b + 13, 2, Extended, kFineSlideDown | 2);
        }
        add(p);
    }
    { // 7: a fill of half a pattern: ghost notes, a snare roll, then on to the next position.
        PatternBuilder p;
        for (int r = 0; r < 24; r += 8) {
            p.note(r, 0, 12, Kick);
            p.note(r + 4, 0, 12, Snare);
        }
        p.note(22, 0, 12, Snare, Extended, kNoteDelay | 3);
        for (int r = 24; r < 32; ++r)
            p.note(r, 0, 12, Snare, Extended, kRetrigger | (r < 28 ? 3 : 2));
        bassLine(p, BreakChords, true);
        for (int r = 0; r < 32; r += 2)
            p.note(r, 3, 24 + (r / 2) % 12, Chip, VolumeSlide, 0x01);
        // Row 31 ends the pattern, so the bass that bassLine() wrote in the lower half is not
        // heard.
        p.effect(31, 1, PatternBreak, 0x00);
        add(p);
    }
    { // 8: bridge: the bell takes the tune over a softer bass.
        PatternBuilder p;
        drums(p, false);
        bassLine(p, BreakChords, true);
        melody(p, 2, Bell, BreakChords, 61, 21, true);
        padChords(p, 3, BreakChords, 0x01);
        add(p);
    }
    { // 9: the last chorus, a little faster and an octave higher.
        PatternBuilder p;
        drums(p, true);
        bassLine(p, VerseChords, false);
        melody(p, 2, Lead, VerseChords, 31, 24, false);
        arpeggios(p, VerseChords);
        // Set after bassLine(), whose note in this cell would wipe it. The tempo holds through the
        // patterns that follow until the outro puts back 125.
        p.effect(0, 1, SetSpeed, 128);
        add(p);
    }
    { // 10: outro: everything fades, then the song starts over.
        PatternBuilder p;
        padChords(p, 3, VerseChords, 0x01);
        bassLine(p, VerseChords, true);
        for (int r = 0; r < kPatternRows; ++r)
            if (p.at(r, 1).period != 0)
                p.effect(r, 1, VolumeSlide, 0x01);
        for (int r = 0; r < kPatternRows; r += 8)
            p.note(r, 0, 12, Kick, SetVolume, static_cast<uint8_t>(64 - r));
        p.note(0, 2, 33, Bell);
        // Sits on the last row, so the whole outro plays before position 0 follows.
        p.effect(63, 2, PositionJump, 0x00);
        p.effect(63, 0, SetSpeed, 125);
        add(p);
    }
    return patterns;
}

} // namespace

Module composeSong()
{
    Module module;
    module.title = "night flight";
    module.samples = synthesizeSamples();
    module.patterns = composePatterns();
    // Indices into patterns, 0 to 10. After pattern 7 breaks off at its half, the next entry
    // starts from its first row.
    module.orders = {0, 1, 2, 3, 4, 5, 2, 3, 6, 7, 4, 5, 8, 8, 2, 3, 4, 5, 6, 7, 9, 5, 9, 10};
    module.restartPosition = 0;
    return module;
}

} // namespace show::tools
