#include "audio_cache/commands.h"

#include <string>

namespace tovalune::audio_cache {

void register_commands(shell::CommandSet& commands, AudioCache& cache) {
  using nlohmann::json;
  // Arguments arrive checked against the command table (keys present, strings).
  commands.handle("audio_cache_get", [&cache](const json& args) -> shell::Reply {
    return shell::Bytes(cache.get(args.at("key").get<std::string>()));
  });
  commands.handle("audio_cache_put", [&cache](const json& args) -> shell::Reply {
    cache.put(args.at("key").get<std::string>(), args.at("audio").get<std::string>());
    return nullptr;
  });
}

}  // namespace tovalune::audio_cache
