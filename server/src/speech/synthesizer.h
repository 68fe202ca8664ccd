#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "speech/voices.h"

namespace tovalune::server::speech {

// espeak-ng for the samples, LAME for the MP3. espeak-ng keeps global state and is not
// thread-safe, so there is one synthesizer per process and every call holds its lock.
class Synthesizer {
 public:
  // The process's synthesizer; throws std::runtime_error when espeak-ng can not start.
  static Synthesizer& instance();

  // 16-bit mono samples at sample_rate() for the text.
  std::vector<int16_t> samples(const std::string& text, const VoiceParams& params);

  // The same text as MP3 bytes.
  std::string mp3(const std::string& text, const VoiceParams& params);

  int sample_rate() const { return sample_rate_; }
  const std::string& version() const { return version_; }

 private:
  Synthesizer();
  int sample_rate_ = 0;
  std::string version_;
};

// Encodes 16-bit mono samples as constant-bit-rate MP3 without tags.
std::string encode_mp3(const std::vector<int16_t>& samples, int sample_rate);

}  // namespace tovalune::server::speech
