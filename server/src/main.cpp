// tovalune-server: status, speech, transcription and the coach on one machine.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "access/access.h"
#include "accounts/platform.h"
#include "common/private_files.h"
#include "config.h"
#include "engines.h"
#include "http/app_server.h"
#include "store/sync_store.h"
#include "sync/sync_service.h"

namespace {

// SIGINT and SIGTERM, which end the server.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovalune::server;
  Config config;
  try {
    config = parse_config(std::vector<std::string>(argv + 1, argv + argc),
                          [](const char* name) { return std::getenv(name); });
  } catch (const std::exception& e) {
    std::cerr << "tovalune-server: " << e.what() << "\n";
    return 2;
  }
  if (config.help) {
    std::cout << kUsage;
    return 0;
  }
  const auto token_file = config.data / "api-token-hashes";
  try {
    if (config.new_token) {
      std::cout << access::add_token(token_file) << "\n";
      return 0;
    }
    auto address = access::parse_listen(config.listen);
    bool loopback = access::is_loopback_host(address.host);
    make_private_folder(config.data);
    // The account platform: its store and signing key live in the data folder unless the
    // environment points elsewhere (TOVALUNE_ACCOUNTS_KEY_FILE; the file must be mode 0600).
    auto open_platform = [&](int port, std::function<void(const std::string&)> forget_user) {
      const char* key_file = std::getenv("TOVALUNE_ACCOUNTS_KEY_FILE");
      accounts::PlatformOptions options;
      options.base_url = !config.accounts_url.empty() ? config.accounts_url
                         : address.host.find(':') != std::string::npos
                             ? "http://[" + address.host + "]:" + std::to_string(port)
                             : "http://" + address.host + ":" + std::to_string(port);
      options.secure_cookies = !loopback;
      options.site_publishable_key = config.site_key;
      options.forget_user = std::move(forget_user);
      return std::make_unique<accounts::Platform>(
          accounts::open_database(config.database.empty() ? (config.data / "accounts.db").string()
                                                          : config.database),
          accounts::SigningKey::load_or_create(key_file != nullptr && *key_file != '\0'
                                                   ? std::filesystem::path(key_file)
                                                   : config.data / "accounts-signing-key.pem"),
          options);
    };
    if (config.new_instance) {
      auto platform = open_platform(address.port, nullptr);
      auto made = platform->create_instance(
          config.redirect_uris.empty() ? accounts::kDesktopRedirectUris : config.redirect_uris);
      std::cout << "publishable key " << made.publishable_key << "\n"
                << "instance " << made.id << " (its sign-in site: <accounts url>/s/" << made.id
                << ")\n";
      for (const auto& uri :
           config.redirect_uris.empty() ? accounts::kDesktopRedirectUris : config.redirect_uris) {
        std::cout << "redirect URI " << uri << "\n";
      }
      std::cout << "secret key (shown once; keep it in a file of mode 0600) " << made.secret_key
                << "\n";
      return 0;
    }
    access::AccessPolicy policy(loopback, access::load_token_hashes(token_file));
    // The stop signals are taken by one thread that waits for them (below), never by a handler:
    // stopping the server takes locks that a handler could find held by the thread it interrupted.
    // Blocked here, before any thread or worker process starts, so that all of them inherit it.
    const sigset_t stopping = stop_signals();
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    Engines engines = start_engines(config);
    // Made before the server, so that they outlive its routes and their workers; the platform
    // after the documents, which it empties when it deletes a user.
    std::unique_ptr<sync::SyncService> sync_service;
    std::unique_ptr<accounts::Platform> platform;
    http::AppServer server(engines, std::move(policy), config.allowed_origins);
    int port = server.bind(address.host, address.port);
    if (config.accounts) {
      // Learners' documents: their own SQLite file, or the platform's PostgreSQL database.
      // The cursor key is kept like the signing key (TOVALUNE_SYNC_KEY_FILE, mode 0600):
      // servers sharing a database need the same one.
      const char* cursor_key = std::getenv("TOVALUNE_SYNC_KEY_FILE");
      sync_service = std::make_unique<sync::SyncService>(
          store::open_sync_store(config.database.empty() ? (config.data / "sync.db").string()
                                                         : config.database),
          sync::CursorKey::load_or_create(cursor_key != nullptr && *cursor_key != '\0'
                                              ? std::filesystem::path(cursor_key)
                                              : config.data / "sync-cursor-key"));
      platform = open_platform(port, [documents = sync_service.get()](const std::string& user_id) {
        documents->forget(user_id);
      });
      server.mount_accounts(*platform, config.site, sync_service.get());
    }
    std::cout << "tovalune-server " << describe(config) << engines.notes << "listening on "
              << address.host << ":" << port
              << (loopback ? " (loopback only: no token needed)" : " (bearer token needed)") << "\n"
              << std::flush;
    std::signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is an error, not the end
    std::atomic<bool> finished = false;
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopping, &signal);
      if (!finished) server.stop();
    });
    server.run();
    finished = true;
    // Wakes the waiting thread when the server ended on its own, so that it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  } catch (const std::exception& e) {
    std::cerr << "tovalune-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
