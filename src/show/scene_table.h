// show/scene_table.h - the 49 scenes: each one's draw routine with its parameters, and each
// one's tick rule.
// Owns: SceneTable and TickTable, constant data. The show loop dispatches on SceneTable; the
// scene clock applies TickTable on every tick.
#pragma once

#include "pictures/picture_scenes.h"
#include "show/timeline.h"

#include <array>
#include <cstdint>

namespace show {

// The note beside a kind names the Scene fields it reads; the other fields are ignored for it.
// Show::drawScene switches on the kind, so a new one needs a case there or it draws nothing.
enum class SceneKind : uint8_t {
    HalfResAnimation,  // resource, withPalette
    SmoothedAnimation, // resource
    Overlay,
    PictureText, // page
    ImageText,   // palette, colour, resource, page
    TextOnBlack, // colour, page
    StillImage,  // resource (palette A)
    Object,      // object, distance
    Ribbon,      // stepZ, stepX, stepY
    Clear,
    ClearBoth,
    Nothing,
};

using pictures::StoredPalette;

// One flat record serves all kinds, with defaults for whatever a kind does not use. Designated
// initialisers must follow the order of these fields, so moving a field means reordering the
// helpers below.
struct Scene {
    SceneKind kind = SceneKind::Nothing;
    int resource = 0;
    bool withPalette = false;
    int page = 0;
    StoredPalette palette = StoredPalette::A;
    uint8_t colour = 0;
    int object = 0;
    // Copied to the view on each drawn frame of an Object scene, because the reset at a scene
    // change sets the view distance to 0.
    int32_t distance = 0;
    uint8_t stepZ = 0; // 8-bit angle steps a ring
    uint8_t stepX = 0;
    uint8_t stepY = 0;
};

namespace detail {
constexpr Scene halfRes(int resource, bool withPalette)
{
    return {.kind = SceneKind::HalfResAnimation, .resource = resource, .withPalette = withPalette};
}
constexpr Scene smoothed(int resource)
{
    return {.kind = SceneKind::SmoothedAnimation, .resource = resource};
}
constexpr Scene pictureText(int page)
{
    return {.kind = SceneKind::PictureText, .page = page};
}
// The arguments come in a different order from the fields: imageText(A, 255, 2, 3) means palette
// A, colour 255, resource 2, page 3.
constexpr Scene imageText(StoredPalette palette, uint8_t colour, int resource, int page)
{
    return {.kind = SceneKind::ImageText,
            .resource = resource,
            .page = page,
            .palette = palette,
            .colour = colour};
}
constexpr Scene object(int n, int32_t distance)
{
    return {.kind = SceneKind::Object, .object = n, .distance = distance};
}
// Takes plain ints so that the table can show backward steps as negative numbers. The cast wraps
// them modulo 256: -4 is stored as 252 and -7 as 249.
constexpr Scene ribbon(int stepZ, int stepX, int stepY)
{
    return {.kind = SceneKind::Ribbon,
            .stepZ = static_cast<uint8_t>(stepZ),
            .stepX = static_cast<uint8_t>(stepX),
            .stepY = static_cast<uint8_t>(stepY)};
}
// For kinds that take no parameters; the remaining fields keep their defaults.
constexpr Scene plain(SceneKind kind)
{
    return {.kind = kind};
}
// Short names for the table rows, kept in detail so that they do not spill into the show
// namespace.
constexpr StoredPalette A = StoredPalette::A;
constexpr StoredPalette B = StoredPalette::B;
} // namespace detail

// The position in the list is the scene number, and TickTable uses the same numbers, so inserting
// or moving a row means moving its tick rule too. A missing row at the end would compile and
// become a Nothing scene; one row too many would not compile.
constexpr std::array<Scene, kSceneCount> SceneTable = [] {
    using namespace detail;
    return std::array<Scene, kSceneCount>{
        halfRes(0, false),                                                // 0
        plain(SceneKind::Overlay),                                        // 1
        pictureText(0),                                                   // 2
        pictureText(1),                                                   // 3
        pictureText(2),                                                   // 4
        plain(SceneKind::Nothing),                                        // 5
        plain(SceneKind::Nothing),                                        // 6
        ribbon(4, 1, 2),                                                  // 7
        imageText(A, 255, 2, 3),                                          // 8
        plain(SceneKind::Clear),                                          // 9
        halfRes(11, true),                                                // 10
        imageText(A, 255, 3, 4),                                          // 11
        halfRes(12, true),                                                // 12
        imageText(B, 147, 7, 5),                                          // 13
        object(1, 15000),                                                 // 14
        object(2, 15000),                                                 // 15
        object(3, 20000),                                                 // 16
        object(4, 20000),                                                 // 17
        object(5, 15000),                                                 // 18
        halfRes(13, true),                                                // 19
        halfRes(14, true),                                                // 20
        halfRes(15, true),                                                // 21
        smoothed(16),                                                     // 22
        smoothed(17),                                                     // 23
        halfRes(18, true),                                                // 24
        imageText(B, 147, 8, 6),                                          // 25
        imageText(B, 255, 9, 7),                                          // 26
        imageText(B, 255, 10, 8),                                         // 27
        ribbon(7, 3, -4),                                                 // 28
        imageText(B, 255, 9, 9),                                          // 29
        plain(SceneKind::ClearBoth),                                      // 30
        imageText(B, 147, 7, 10),                                         // 31
        imageText(B, 255, 8, 11),                                         // 32
        imageText(A, 255, 4, 12),                                         // 33
        imageText(A, 255, 5, 13),                                         // 34
        imageText(A, 255, 6, 14),                                         // 35
        imageText(A, 255, 3, 15),                                         // 36
        imageText(B, 255, 10, 16),                                        // 37
        imageText(B, 255, 10, 17),                                        // 38
        ribbon(8, 3, -7),                                                 // 39
        imageText(B, 255, 9, 18),                                         // 40
        imageText(B, 255, 8, 19),                                         // 41
        imageText(B, 255, 7, 20),                                         // 42
        halfRes(19, true),                                                // 43
        imageText(A, 255, 2, 21),                                         // 44
        imageText(A, 255, 2, 22),                                         // 45
        smoothed(20),                                                     // 46
        Scene{.kind = SceneKind::TextOnBlack, .page = 23, .colour = 110}, // 47
        Scene{.kind = SceneKind::StillImage, .resource = 2},              // 48
    };
}();

// What one tick does to the scene clock and the view variables in a scene.
struct TickRule {
    // Picture animations: animPhase += frameStep; a carry advances animFrame, which restarts at
    // frameRestart once it reaches frameLimit. frameStep 0 means no frame rule.
    uint8_t frameStep = 0;
    // An exclusive bound: scene 10, with limit 10 and restart 0, runs through frames 0 to 9.
    uint32_t frameLimit = 0;
    // Need not be 0. A value equal to frameLimit makes the animation stop on that frame instead of
    // looping.
    uint32_t frameRestart = 0;
    // Objects: 8-bit angle additions, or angleX stored when setAngleX is 0..255.
    uint8_t addAngleX = 0;
    // Wider than a byte so that -1 can mean "not set" beside the full range 0..255. A set angle
    // takes precedence over addAngleX.
    int16_t setAngleX = -1;
    uint8_t addAngleY = 0;
    // Subtracted without wrapping, so shiftX can go below zero. From the starting 240, a step of 3
    // reaches 0 after 80 ticks, about 1.3 seconds.
    int32_t subShiftX = 0;
    // Ribbon: 8-bit additions to its three angles.
    uint8_t addRibbonZ = 0;
    uint8_t addRibbonX = 0;
    uint8_t addRibbonY = 0;
};

// Scenes not listed keep the default rule, which changes nothing on a tick.
constexpr std::array<TickRule, kSceneCount> TickTable = [] {
    std::array<TickRule, kSceneCount> t{};
    // The step sets the speed in 256ths of a frame per tick: 150 gives 150 / 256 * 61.91, about 36
    // frames a second.
    auto frames = [&](int scene, uint8_t step, uint32_t limit, uint32_t restart) {
        t[scene].frameStep = step;
        t[scene].frameLimit = limit;
        t[scene].frameRestart = restart;
    };
    // Plays once and holds: a step of 32 carries every 8 ticks, so frame 61 comes after 488 ticks,
    // and each later carry to 62 is put back to 61.
    frames(0, 32, 61, 61);
    frames(10, 150, 10, 0);
    frames(12, 150, 10, 0);
    frames(19, 40, 52, 0);
    frames(20, 50, 58, 0);
    frames(21, 40, 53, 0);
    frames(22, 40, 57, 0);
    frames(23, 100, 158, 0);
    // Frame 0 appears only on the first round; after frame 33 the loop goes back to 1.
    frames(24, 80, 34, 1);
    frames(43, 56, 44, 0);
    frames(46, 60, 100, 0);
    // These are turns of the whole ribbon per tick, in the order z, x, y; the ribbon steps in
    // SceneTable are per ring.
    auto ribbon = [&](int scene, uint8_t z, uint8_t x, uint8_t y) {
        t[scene].addRibbonZ = z;
        t[scene].addRibbonX = x;
        t[scene].addRibbonY = y;
    };
    // 254 acts as -2, so the z angle turns backwards while x and y turn forwards.
    ribbon(7, 254, 1, 2);
    ribbon(28, 252, 2, 3);
    ribbon(39, 252, 2, 3);
    // Additions above 127 are easiest read as negative: 255 turns angleX back by 1 a tick.
    t[14] = {.addAngleX = 255, .addAngleY = 2, .subShiftX = 3};
    t[15] = {.addAngleX = 254, .addAngleY = 253, .subShiftX = 6};
    // A full turn is 256 steps, so 64 holds angleX at a quarter turn. It is stored again on each
    // tick, which also overrides the 0 left by the scene reset.
    t[16] = {.setAngleX = 64, .addAngleY = 253, .subShiftX = 6};
    t[17] = {.setAngleX = 64, .addAngleY = 253, .subShiftX = 1};
    // Has no shift of its own, which fits resetSceneState starting this scene, unlike the others,
    // at shiftX 0.
    t[18] = {.addAngleX = 3, .addAngleY = 2};
    return t;
}();

// Catches a row added or dropped ahead of these scenes, and confirms that the step -4 was stored
// as 252.
static_assert(SceneTable[47].colour == 110 && SceneTable[28].stepY == 252);
static_assert(TickTable[24].frameRestart == 1 && TickTable[17].subShiftX == 1);

} // namespace show
