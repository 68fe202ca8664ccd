#pragma once
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "engines.h"

namespace tovalune::server::accounts {
class Platform;
}

namespace tovalune::server::http {

// Limits on what a request may carry.
inline constexpr size_t kMaxSpeechChars = 1000;
inline constexpr size_t kMaxJsonBytes = 256 * 1024;
inline constexpr double kMaxClipSeconds = 30.0;
inline constexpr size_t kMaxClipBytes = 30 * 16000 * 2 + 4096;

// The API over HTTP: routes, limits, CORS and access on top of the engines.
class AppServer {
 public:
  AppServer(Engines& engines, access::AccessPolicy policy, std::vector<std::string> origins);
  ~AppServer();

  // Binds the address; port 0 picks a free one. Gives the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop() is called.
  void run();
  void stop();
  // Serves the account platform's site and API beside the application API, and checks its
  // access tokens on the API; with a folder, serves it as the web page variant of the app.
  // Call before run(); the platform must outlive the server.
  void mount_accounts(accounts::Platform& platform, const std::string& site_dir = "");
  // Waits until run() accepts connections (a stop() before that would be lost).
  void wait_until_running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovalune::server::http
