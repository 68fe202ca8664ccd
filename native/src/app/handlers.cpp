#include "app/handlers.h"

#include "app/crash_gtk.h"
#include "app/secrets_libsecret.h"
#include "audio_cache/commands.h"
#include "ndb/commands.h"
#include "shell/user_dirs.h"

namespace tovalune::app {

void register_handlers(shell::CommandSet& commands) {
  // Sign-in in this shell always goes through its own windows (auth_native, auth_session and
  // auth_cancel need the windows: app/sign_in_gtk.h).
  commands.handle("auth_mode", [](const nlohmann::json&) -> shell::Reply { return "native"; });

  // The SQLite bridge: one Db for the whole process; its connection closes at exit.
  static ndb::Db db(ndb::shell_config_dir());
  ndb::register_commands(commands, db);

  // The audio cache: "tts" in the configuration directory, formerly in the cache directory.
  static audio_cache::AudioCache audio(ndb::shell_config_dir(), [] { return shell::cache_dir(); });
  audio_cache::register_commands(commands, audio);

  // The crash record of the last run, read once by the pages.
  register_crash_commands(commands);

  // The refresh token in the Secret Service keyring.
  register_secret_commands(commands);

  // Each subsystem adds its handlers here.
  // Commands without a handler reject with "<name>: not available in this build".
}

}  // namespace tovalune::app
