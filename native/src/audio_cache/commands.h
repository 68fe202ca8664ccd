// The two audio_cache_* commands of the shell's command set, over one AudioCache.
#pragma once

#include "audio_cache/audio_cache.h"
#include "shell/command_set.h"

namespace tovalune::audio_cache {

void register_commands(shell::CommandSet& commands, AudioCache& cache);

}  // namespace tovalune::audio_cache
