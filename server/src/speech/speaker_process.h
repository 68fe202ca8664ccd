#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

#include "speech/voices.h"

namespace tovalune::server::speech {

// espeak-ng in a worker process of its own: espeak-ng keeps global state and is not
// re-entrant, so several syntheses at once need several processes. The worker is forked from
// this process, speaks and encodes the MP3, and answers over a socket pair; one that dies or
// hangs is replaced and the request fails.
class SpeakerProcess {
 public:
  // Starts the worker (at the given scheduling niceness) and waits for espeak-ng to be
  // ready; throws std::runtime_error when it can not start.
  explicit SpeakerProcess(std::chrono::milliseconds deadline = std::chrono::seconds(30),
                          int niceness = 0);
  ~SpeakerProcess();
  SpeakerProcess(const SpeakerProcess&) = delete;
  SpeakerProcess& operator=(const SpeakerProcess&) = delete;

  // The text as MP3 bytes; throws std::runtime_error when the worker fails.
  std::string mp3(const std::string& text, const VoiceParams& params);

  const std::string& version() const { return version_; }
  pid_t pid() const { return pid_; }

 private:
  void spawn();
  void end();
  std::string exchange(const std::string& request);
  std::chrono::milliseconds deadline_;
  int niceness_ = 0;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string version_;
};

}  // namespace tovalune::server::speech
