/*
 * Maps a resource number and a frame number to a byte offset in the data file, using constant
 * tables only. Each lookup passes through checkedResource, which throws for an unknown number, and
 * then indexes a table by resource. frameOffset adds the resource's start from ResourceTable to
 * the frame's relative offset from FrameTables. No state changes here, so calls may come in any
 * order; checkDataSize stands apart and compares a file's length with the end of the index.
 */
#include "pictures/data_file.h"

#include <stdexcept>

namespace show::pictures {

namespace {

// What each resource decodes to; the scene that shows it decides, the file carries no tags.
constexpr std::array<ImageKind, kResourceCount> ResourceKinds = {
    ImageKind::HalfResFrame, ImageKind::PalettedPicture, ImageKind::ScreenImage,
    ImageKind::ScreenImage,  ImageKind::ScreenImage,     ImageKind::ScreenImage,
    ImageKind::ScreenImage,  ImageKind::ScreenImage,     ImageKind::ScreenImage,
    ImageKind::ScreenImage,  ImageKind::ScreenImage,     ImageKind::HalfResFrame,
    ImageKind::HalfResFrame, ImageKind::HalfResFrame,    ImageKind::HalfResFrame,
    ImageKind::HalfResFrame, ImageKind::QuarterResFrame, ImageKind::QuarterResFrame,
    ImageKind::HalfResFrame, ImageKind::HalfResFrame,    ImageKind::QuarterResFrame,
};
// An std::array given too few initialisers fills the rest with zero, which here would read as
// HalfResFrame. A kind dropped from the list would shift the later ones and leave entry 20 wrong,
// so checking an early entry and the last one catches it at compile time.
static_assert(ResourceKinds[1] == ImageKind::PalettedPicture &&
              ResourceKinds[20] == ImageKind::QuarterResFrame);

// Frame offsets of the animation resources, relative to the resource start, in frame order.
constexpr std::array<uint32_t, 62> FrameTable0 = {
    0,      5183,   10301,  15525,  20671,  25440,  29852,  34209,  38372,  43139,  48097,
    53708,  59515,  65679,  72467,  79428,  86925,  93329,  99849,  106927, 113917, 121709,
    129639, 137198, 145024, 152474, 159178, 166769, 174444, 180796, 187346, 193245, 200401,
    208033, 214801, 220994, 226493, 232075, 238422, 242951, 247897, 253946, 262420, 270332,
    277421, 284489, 291083, 297478, 304827, 311897, 318708, 325344, 331753, 338063, 343990,
    349958, 355132, 359898, 363564, 366839, 370177, 373923,
};
// The first offset must be 0, so that frame 0 is the resource start, and a dropped entry would
// leave a 0 at the back. The last frame has no following entry; it is bounded by the next
// resource: 377590 - 373923 leaves it 3667 bytes.
static_assert(FrameTable0.front() == 0 && FrameTable0.back() == 373923);
constexpr std::array<uint32_t, 10> FrameTable11 = {
    0, 8016, 16032, 24452, 32872, 41059, 49246, 57371, 65496, 73747,
};
// Offsets here advance in equal pairs: frames 0 and 1 take 8016 bytes each, frames 2 and 3 take
// 8420. The last frame fits the pattern too, since resource 12 begins 8251 bytes after it, the
// same step as from frame 8 to frame 9.
static_assert(FrameTable11.front() == 0 && FrameTable11.back() == 73747);
constexpr std::array<uint32_t, 14> FrameTable12 = {
    0, 7997, 15994, 23929, 31864, 39864, 47864, 55882, 63900, 71643, 79386, 86432, 93478, 100481,
};
static_assert(FrameTable12.front() == 0 && FrameTable12.back() == 100481);
constexpr std::array<uint32_t, 52> FrameTable13 = {
    0,      6334,   12218,  17952,  23950,  29841,  35817,  41893,  47927,  53918,  59639,
    65501,  71523,  77480,  83183,  89310,  95359,  101508, 107712, 113699, 119154, 124995,
    131117, 137051, 143443, 149664, 155776, 161802, 167865, 174138, 180542, 187698, 193682,
    199358, 205238, 211629, 218222, 224466, 230646, 237133, 243763, 250497, 257246, 264060,
    270872, 277443, 283881, 290127, 296465, 302501, 308628, 314860,
};
static_assert(FrameTable13.front() == 0 && FrameTable13.back() == 314860);
constexpr std::array<uint32_t, 58> FrameTable14 = {
    0,      5615,   11474,  17193,  23174,  28859,  34435,  40254,  46216,  51958,  57583,  63168,
    68930,  74406,  79361,  83951,  89129,  94113,  99142,  103867, 109398, 114980, 120291, 125549,
    131393, 136760, 141206, 147045, 152182, 156894, 162747, 168661, 174499, 180927, 186952, 192897,
    199001, 205127, 211398, 217035, 222849, 228385, 234099, 240174, 246124, 251916, 257682, 263364,
    269148, 274651, 280206, 285826, 291109, 296899, 302479, 308288, 313665, 319151,
};
static_assert(FrameTable14.front() == 0 && FrameTable14.back() == 319151);
constexpr std::array<uint32_t, 82> FrameTable15 = {
    0,      5499,   11400,  17310,  23155,  29012,  34903,  40812,  46679,  52784,  58640,  64342,
    69771,  74939,  80385,  85782,  91308,  97086,  102793, 108550, 114583, 120523, 126547, 132608,
    138722, 144704, 149916, 154636, 159695, 164950, 170482, 176190, 181823, 187079, 191835, 196517,
    201363, 206164, 210819, 215428, 219900, 224465, 229734, 235690, 242490, 248217, 253121, 258168,
    263438, 268754, 273671, 278676, 283661, 288257, 293562, 298928, 304011, 308791, 313453, 318211,
    322788, 327440, 332218, 337167, 342648, 347659, 352553, 357686, 362676, 367536, 372507, 377296,
    382096, 386256, 390701, 395138, 399759, 404473, 409316, 414072, 418827, 424112,
};
// Resource 15 starts at 1773375, so its last frame begins at 2197487, which is 4801 bytes before
// resource 16.
static_assert(FrameTable15.front() == 0 && FrameTable15.back() == 424112);
constexpr std::array<uint32_t, 57> FrameTable16 = {
    0,     1356,  2690,  4067,  5417,  6789,  8117,  9493,  10883, 12268, 13702, 15180,
    16688, 18211, 19726, 21216, 22721, 24262, 25815, 27334, 28905, 30552, 32193, 33847,
    35607, 37478, 39345, 41136, 42879, 44529, 46039, 47525, 49043, 50624, 52156, 53688,
    55270, 56778, 58285, 59805, 61257, 62815, 64314, 65811, 67372, 68868, 70390, 71929,
    73394, 74857, 76295, 77825, 79305, 80811, 82308, 83873, 85478,
};
static_assert(FrameTable16.front() == 0 && FrameTable16.back() == 85478);
constexpr std::array<uint32_t, 158> FrameTable17 = {
    0,      1966,   3932,   5940,   7948,   9919,   11890,  13832,  15774,  17778,  19782,  21810,
    23838,  25860,  27882,  29856,  31830,  33849,  35868,  37893,  39918,  41940,  43962,  45993,
    48024,  50114,  52204,  54264,  56324,  58413,  60502,  62521,  64540,  66586,  68632,  70758,
    72884,  74938,  76992,  79039,  81086,  83145,  85204,  87300,  89396,  91472,  93548,  95648,
    97748,  99803,  101858, 103847, 105836, 107902, 109968, 111996, 114024, 116119, 118214, 120316,
    122418, 124506, 126594, 128711, 130828, 132985, 135142, 137287, 139432, 141605, 143778, 145971,
    148164, 150389, 152614, 154814, 157014, 159215, 161416, 163647, 165878, 168065, 170252, 172457,
    174662, 176824, 178986, 181066, 183146, 185253, 187360, 189389, 191418, 193473, 195528, 197588,
    199648, 201724, 203800, 205841, 207882, 209921, 211960, 213901, 215842, 217812, 219782, 221699,
    223616, 225562, 227508, 229435, 231362, 233364, 235366, 237322, 239278, 241262, 243246, 245230,
    247214, 249166, 251118, 253128, 255138, 257102, 259066, 260998, 262930, 264892, 266854, 268770,
    270686, 272525, 274364, 275882, 277400, 278841, 280282, 281752, 283222, 284699, 286176, 287678,
    289180, 290681, 292182, 293713, 295244, 296808, 298372, 299887, 301402, 303167, 304932, 306596,
    308260, 310005,
};
// The equal pairs appear here as well: two steps of 1966, then two of 2008. The last step, 1745,
// is also the distance from the last frame to resource 18.
static_assert(FrameTable17.front() == 0 && FrameTable17.back() == 310005);
constexpr std::array<uint32_t, 34> FrameTable18 = {
    0,      2087,   8486,   14705,  20922,  27492,  33148,  39381,  45363,  51246,  56965,  63686,
    69832,  76100,  82725,  89356,  95825,  102203, 108117, 113339, 119200, 124559, 131083, 137563,
    143748, 149987, 155902, 162499, 169147, 174666, 180117, 187414, 195318, 202767,
};
static_assert(FrameTable18.front() == 0 && FrameTable18.back() == 202767);
constexpr std::array<uint32_t, 44> FrameTable19 = {
    0,      5651,   13903,  21624,  29238,  37232,  44268,  51688,  59103,  65523,  73209,
    80497,  87969,  95096,  102489, 109271, 115855, 122832, 130647, 138342, 146045, 153475,
    161061, 165771, 173231, 180770, 187384, 195309, 203903, 212030, 220471, 228299, 235806,
    243515, 251886, 260158, 268674, 276043, 283552, 290498, 295708, 303530, 309675, 316714,
};
static_assert(FrameTable19.front() == 0 && FrameTable19.back() == 316714);
constexpr std::array<uint32_t, 100> FrameTable20 = {
    0,      819,    1638,   2489,   3340,   4178,   5016,   5850,   6684,   7484,   8284,   9090,
    9896,   10696,  11496,  12315,  13134,  14782,  16430,  18240,  20050,  21815,  23580,  25431,
    27282,  29413,  31544,  33363,  35182,  36942,  38702,  40385,  42068,  43749,  45430,  47044,
    48658,  50241,  51824,  53305,  54786,  56223,  57660,  59113,  60566,  61976,  63386,  64801,
    66216,  67527,  68838,  70022,  71206,  72240,  73274,  74181,  75088,  75772,  76456,  77113,
    77770,  78493,  79216,  79968,  80720,  81512,  82304,  83024,  83744,  84525,  85306,  86102,
    86898,  87714,  88530,  89373,  90216,  91082,  91948,  92823,  93698,  94557,  95416,  96309,
    97202,  98077,  98952,  99811,  100670, 101523, 102376, 103247, 104118, 105016, 105914, 106782,
    107650, 108490, 109330, 110130,
};
static_assert(FrameTable20.front() == 0 && FrameTable20.back() == 110130);
// Ties the tables to the constant that kMinimumDataSize is built on: 3133223 + 110130 = 3243353.
// If either table is edited without the constant, the build stops instead of start-up testing
// files against a wrong length.
static_assert(ResourceTable[20] + FrameTable20.back() == kLastFrameStart);

// A still picture is one frame at the resource start.
constexpr std::array<uint32_t, 1> StillFrameTable = {0};

// Position is the resource number, so the order must match ResourceTable and ResourceKinds;
// resources 1 to 10 share the single-entry still table. Spans let tables of different lengths sit
// in one array while each keeps its own size, which frameOffset needs for its limit. No table may
// be empty, because frameOffset takes size() - 1.
constexpr std::array<std::span<const uint32_t>, kResourceCount> FrameTables = {
    std::span<const uint32_t>(FrameTable0),     std::span<const uint32_t>(StillFrameTable),
    std::span<const uint32_t>(StillFrameTable), std::span<const uint32_t>(StillFrameTable),
    std::span<const uint32_t>(StillFrameTable), std::span<const uint32_t>(StillFrameTable),
    std::span<const uint32_t>(StillFrameTable), std::span<const uint32_t>(StillFrameTable),
    std::span<const uint32_t>(StillFrameTable), std::span<const uint32_t>(StillFrameTable),
    std::span<const uint32_t>(StillFrameTable), std::span<const uint32_t>(FrameTable11),
    std::span<const uint32_t>(FrameTable12),    std::span<const uint32_t>(FrameTable13),
    std::span<const uint32_t>(FrameTable14),    std::span<const uint32_t>(FrameTable15),
    std::span<const uint32_t>(FrameTable16),    std::span<const uint32_t>(FrameTable17),
    std::span<const uint32_t>(FrameTable18),    std::span<const uint32_t>(FrameTable19),
    std::span<const uint32_t>(FrameTable20),
};
std::size_t checkedResource(int resource)
{
    // The scene table is constant, so an unknown resource is a fault of the program, not of
    // the file.
    if (resource < 0 || resource >= kResourceCount)
        throw std::out_of_range("resource " + std::to_string(resource) + " does not exist");
    // Negative numbers were rejected above, so this conversion cannot wrap to a huge index.
    return static_cast<std::size_t>(resource);
}

} // namespace

ImageKind resourceKind(int resource)
{
    return ResourceKinds[checkedResource(resource)];
}

// The span views constant tables with static lifetime, so a caller may keep it for as long as the
// program runs.
std::span<const uint32_t> frameTable(int resource)
{
    return FrameTables[checkedResource(resource)];
}

// Frame 2 of resource 11 is at 937969 + 16032 = 954001. Frame 50 of the same resource is past its
// ten entries, so it becomes frame 9, at 937969 + 73747 = 1011716.
uint32_t frameOffset(int resource, uint32_t frame)
{
    // This call must come first: it throws for a bad resource number, and the ResourceTable index
    // below has no check of its own.
    const auto table = frameTable(resource);
    const std::size_t k = frame < table.size() ? frame : table.size() - 1;
    // The largest sum the tables can give is 3243353, far inside 32 bits.
    return ResourceTable[static_cast<std::size_t>(resource)] + table[k];
}

// A short file is reported as text rather than thrown, unlike a bad resource number, because it is
// a fault of the input. Only the length is judged, not the contents: 3243356 bytes pass, and
// 3243355 give the message with both sizes.
std::optional<std::string> checkDataSize(std::size_t size)
{
    if (size >= kMinimumDataSize)
        return std::nullopt;
    return "too short (" + std::to_string(size) + " bytes; the index needs at least " +
           std::to_string(kMinimumDataSize) + ")";
}

} // namespace show::pictures
