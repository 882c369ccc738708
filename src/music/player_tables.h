// music/player_tables.h - the player's constant tables: periods, notes, vibrato, volumes, pan.
// Owns nothing mutable. The loader reads PanTable, the pattern player PeriodTable, NoteOfPeriod
// and VibratoSine, the voice output VolumeTable; initPlayer fills the FrequencyTable with
// frequencyWordOfPeriod at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show::music {

constexpr int kNotes = 36;        // C-1..B-3
constexpr int kFinetuneRows = 16; // rows 0..7: finetune 0..+7; rows 8..15: finetune -8..-1

// The MOD format's period table: one row per finetune, notes C-1..B-3 in each, so a row's
// first entry is its lowest note (highest period).
constexpr std::array<std::array<uint16_t, kNotes>, kFinetuneRows> PeriodTable = {{
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
     302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337, 318,
     300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316,
     298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332, 314,
     296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350, 330, 312,
     294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328, 309,
     292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325, 307,
     290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323, 305,
     288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339,
     320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357, 337,
     318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355, 335,
     316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352, 332,
     314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370, 350, 330,
     312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347, 328,
     309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345, 325,
     307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342, 323,
     305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},
}};
static_assert(PeriodTable[0][12] == 428 && PeriodTable[8][0] == 907 && PeriodTable[7][35] == 108);

constexpr uint16_t kLowestPeriod = 108; // FrequencyTable covers periods 108..908
constexpr uint16_t kHighestPeriod = 908;
constexpr std::size_t kFrequencyTableSize = kHighestPeriod - kLowestPeriod + 1;

// The card word of period p: the Amiga's sample rate 3,579,364 / p divided by 30.3, rounded.
constexpr uint16_t frequencyWordOfPeriod(uint32_t period)
{
    const uint32_t rateHz = 3579364u / period;
    const uint32_t scaled = rateHz * 100u;
    return static_cast<uint16_t>(scaled / 3030u + (scaled % 3030u >= 1515u ? 1u : 0u));
}
static_assert(frequencyWordOfPeriod(428) == 276);

// NoteOfPeriod[p], p = 0..856: the largest note n with row-0 period of n >= p.
constexpr std::array<uint8_t, 857> NoteOfPeriod = [] {
    std::array<uint8_t, 857> notes{};
    for (std::size_t p = 0; p < notes.size(); ++p) {
        uint8_t n = 0;
        for (int i = 0; i < kNotes; ++i)
            if (PeriodTable[0][i] >= p)
                n = static_cast<uint8_t>(i);
        notes[p] = n;
    }
    return notes;
}();
static_assert(NoteOfPeriod[856] == 0 && NoteOfPeriod[809] == 0 && NoteOfPeriod[808] == 1 &&
              NoteOfPeriod[113] == 35 && NoteOfPeriod[114] == 34 && NoteOfPeriod[0] == 35);

inline uint8_t noteOfPeriod(uint32_t period)
{
    return period >= NoteOfPeriod.size() ? 0 : NoteOfPeriod[period];
}

// 255 x sin(pi i / 32): half a vibrato cycle; the sign comes from the vibrato position.
constexpr std::array<uint8_t, 32> VibratoSine = {
    0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212, 225, 236, 244, 250, 254,
    255, 254, 250, 244, 236, 225, 212, 197, 180, 162, 142, 120, 98,  74,  50,  25,
};
static_assert(VibratoSine[16] == 255 && VibratoSine[8] == 180);

// Card volume words (logarithmic: exponent in bits 15..12, mantissa 11..4) of volumes 0..63.
constexpr std::array<uint16_t, 64> VolumeTable = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0, 0xB700, 0xB930, 0xBB50,
    0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300, 0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0,
    0xC9E0, 0xCAF0, 0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150, 0xD1A0,
    0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0, 0xD550, 0xD5C0, 0xD630, 0xD6A0,
    0xD720, 0xD790, 0xD810, 0xD890, 0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0,
    0xDBF0, 0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80,
};
static_assert(VolumeTable[0] == 0x4E20 && VolumeTable[49] == 0xD990 && VolumeTable[63] == 0xDF80);

// Pan of voices 0.. for 4, 6 and 8 channels (0 left, 15 right).
struct PanTable {
    static constexpr std::array<uint8_t, 4> Channels4 = {6, 9, 9, 6};
    static constexpr std::array<uint8_t, 6> Channels6 = {6, 6, 9, 9, 9, 6};
    static constexpr std::array<uint8_t, 8> Channels8 = {6, 6, 9, 9, 9, 9, 6, 6};

    static constexpr uint8_t of(int channelCount, int voice)
    {
        switch (channelCount) {
        case 6:
            return Channels6[static_cast<std::size_t>(voice % 6)];
        case 8:
            return Channels8[static_cast<std::size_t>(voice % 8)];
        default:
            return Channels4[static_cast<std::size_t>(voice % 4)];
        }
    }
};
static_assert(PanTable::of(4, 1) == 9 && PanTable::of(8, 7) == 6);

} // namespace show::music
