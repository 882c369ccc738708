// tests/start_state_fixture.h - the show's state where a run started with --start first shows
// a picture: where a seek to that moment must land. Shared by the live core's and the
// snapshots' tests.
#pragma once

#include "export/offline_render.h"
#include "platform/machine.h"
#include "state/snapshot.h"

#include "tests/content_fixture.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace show::fixture {

// `start` as --start takes it (a tick, a scene, a time).
inline ShowSnapshot stateAtStart(const std::string& start)
{
    Options options = contentOptions();
    options.start = start;
    exporting::OfflineRun run(options);
    std::optional<ShowSnapshot> atStart;
    run.onPicture = [&](uint64_t, std::span<const uint8_t>, const platform::RgbPalette&) {
        if (atStart)
            return;
        atStart = saveShow(*run.show, &run.card, &run.host);
        run.machine.keyboard.press(platform::Keyboard::EscapeScanCode);
    };
    if (run.run() != 0 || !atStart)
        throw std::runtime_error("the run from " + start + " showed no picture");
    return *atStart;
}

} // namespace show::fixture
