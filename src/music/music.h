// music/music.h - the music of the show: the glue and the module player on one machine.
// Owns: the pattern player (with its loader and voice output) and the card glue. The Show owns
// one; its start-up and shut-down call the glue. The card itself belongs to the entry point,
// which attaches it to the machine before the show starts.
#pragma once

#include "music/card_glue.h"
#include "music/module_trace.h"
#include "music/pattern_player.h"

namespace show::platform {
class Machine;
}

namespace show::music {

class Music {
public:
    explicit Music(platform::Machine& machine)
        : player(machine, onModuleTick), glue(machine, player)
    {
    }
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Called after every module tick (live: on the audio thread), for --music-trace.
    ModuleTickHook onModuleTick;
    PatternPlayer player;
    CardGlue glue;

    // Saved state (core/state_visiting.h); the hook is not state but the caller's.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("player", self.player);
        v("glue", self.glue);
    }
};

} // namespace show::music
