#pragma once
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "engines.h"

namespace tovalune::server::http {

// Limits on what a request may carry.
inline constexpr size_t kMaxSpeechChars = 1000;
inline constexpr size_t kMaxJsonBytes = 256 * 1024;
// The app records up to 30 s after a pre-roll of 0.5 s; the rest is a margin.
inline constexpr double kMaxClipSeconds = 32.0;
inline constexpr size_t kMaxClipBytes = 32 * 16000 * 2 + 4096;
// The expected sentence that may come with a clip.
inline constexpr size_t kMaxPromptChars = 500;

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
  // Waits until run() accepts connections (a stop() before that would be lost).
  void wait_until_running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovalune::server::http
