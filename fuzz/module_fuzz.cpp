// The module loader on any bytes, then 10,000 card interrupts of play with the card mixing.
#include "music/music.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace show;
    platform::OfflineHost host;
    platform::Machine machine(host);
    platform::WavetableCard card(machine);
    machine.attachCard(&card, &card);
    music::Music music(machine);
    music.player.initPlayer(std::span<const uint8_t>(data, size));
    std::vector<int16_t> audio(2 * 8);
    for (int i = 0; i < 10000; ++i) {
        music.player.playerTick();
        card.renderAudio(audio.data(), 8);
    }
    return 0;
}
