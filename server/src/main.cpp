// tovalune-server: status, speech, transcription and the coach on one machine.
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "access/access.h"
#include "common/private_files.h"
#include "config.h"
#include "engines.h"
#include "http/app_server.h"

namespace {
tovalune::server::http::AppServer* running = nullptr;
void on_signal(int) {
  if (running != nullptr) running->stop();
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
    access::AccessPolicy policy(loopback, access::load_token_hashes(token_file));
    make_private_folder(config.data);
    Engines engines = start_engines(config);
    http::AppServer server(engines, std::move(policy), config.allowed_origins);
    int port = server.bind(address.host, address.port);
    std::cout << "tovalune-server " << describe(config) << engines.notes << "listening on "
              << address.host << ":" << port
              << (loopback ? " (loopback only: no token needed)" : " (bearer token needed)") << "\n"
              << std::flush;
    running = &server;
    std::signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is an error, not the end
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    server.run();
    running = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "tovalune-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
