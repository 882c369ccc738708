// tools/content/song.h - the kit's own music: synthesized samples and about three minutes of
// melody, bass and drums on four channels, written as the module "eek2.mod".
// Owns nothing; the content generator calls composeSong once and writes it out.
#pragma once

#include "content/module_writer.h"

namespace show::tools {

Module composeSong();

} // namespace show::tools
