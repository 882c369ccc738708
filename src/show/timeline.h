// show/timeline.h - the show's script: which scene runs at each tick of the scene clock.
// Owns: the run list and the Timeline built from it (11,001 entries, one byte a tick).
// Read by timerTick (scene changes) and by the show loop (which scene to draw).
#pragma once

#include <array>
#include <cstdint>

namespace show {

constexpr uint32_t kLastShowTick = 11000;
constexpr int kSceneCount = 49;
constexpr uint8_t kSceneAfterEnd = 6; // any tick past the Timeline draws nothing

struct TimelineRun {
    uint16_t firstTick; // inclusive
    uint16_t lastTick;  // inclusive
    uint8_t scene;
};

// First tick, last tick, scene.
constexpr std::array<TimelineRun, 70> TimelineRuns = {
    {{0, 433, 0},      {434, 638, 1},    {639, 843, 2},     {844, 1048, 3},     {1049, 1253, 4},
     {1254, 1458, 5},  {1459, 1853, 6},  {1854, 1856, 9},   {1857, 1863, 6},    {1864, 2043, 7},
     {2044, 2069, 9},  {2070, 2169, 8},  {2170, 2175, 9},   {2176, 2265, 10},   {2266, 2272, 9},
     {2273, 2372, 11}, {2373, 2379, 9},  {2380, 2470, 12},  {2471, 2477, 9},    {2478, 2578, 13},
     {2579, 2585, 9},  {2586, 2989, 23}, {2990, 2995, 9},   {2996, 3084, 25},   {3085, 3091, 9},
     {3092, 3297, 14}, {3298, 3494, 26}, {3495, 3501, 9},   {3502, 3602, 15},   {3603, 3609, 9},
     {3610, 3705, 27}, {3706, 3711, 30}, {3712, 3714, 6},   {3715, 3808, 28},   {3809, 3811, 9},
     {3812, 3818, 6},  {3819, 3908, 29}, {3909, 4218, 19},  {4219, 4222, 6},    {4223, 4224, 9},
     {4225, 4319, 16}, {4320, 4524, 31}, {4525, 4930, 17},  {4931, 5133, 24},   {5134, 5319, 32},
     {5320, 5329, 6},  {5330, 5339, 9},  {5340, 5544, 22},  {5545, 5739, 18},   {5740, 5749, 9},
     {5750, 5952, 33}, {5953, 6157, 34}, {6158, 6363, 35},  {6364, 6569, 36},   {6570, 6773, 37},
     {6774, 6976, 38}, {6977, 7180, 21}, {7181, 7589, 20},  {7590, 7794, 39},   {7795, 7993, 40},
     {7994, 8198, 41}, {8199, 8404, 42}, {8405, 8608, 43},  {8609, 8812, 44},   {8813, 9015, 43},
     {9016, 9219, 45}, {9220, 9630, 46}, {9631, 10237, 47}, {10238, 10854, 48}, {10855, 11000, 6}}};

constexpr std::array<uint8_t, kLastShowTick + 1> buildTimeline()
{
    std::array<uint8_t, kLastShowTick + 1> timeline{};
    for (const auto& run : TimelineRuns)
        for (uint32_t t = run.firstTick; t <= run.lastTick; ++t)
            timeline[t] = run.scene;
    return timeline;
}

constexpr std::array<uint8_t, kLastShowTick + 1> Timeline = buildTimeline();

// The scene of any tick: ticks past the end are scene 6.
constexpr uint8_t sceneOfTick(uint32_t tick)
{
    return tick <= kLastShowTick ? Timeline[tick] : kSceneAfterEnd;
}

static_assert(TimelineRuns.front().firstTick == 0 && TimelineRuns.back().lastTick == kLastShowTick);
static_assert(sceneOfTick(433) == 0 && sceneOfTick(434) == 1 && sceneOfTick(11000) == 6);

} // namespace show
