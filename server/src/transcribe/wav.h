#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::transcribe {

// A WAV clip the recognizer can take: 16 kHz, mono, 16-bit PCM.
struct Clip {
  std::vector<int16_t> samples;
  double seconds() const { return static_cast<double>(samples.size()) / 16000.0; }
};

// A clip that is not a WAV file, or not in the one format the recognizer takes.
class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a RIFF/WAVE file of 16 kHz mono 16-bit PCM; anything else throws WavError with a
// sentence that says what is wrong.
Clip parse_wav(std::string_view bytes);

// Writes samples as a 16 kHz mono 16-bit WAV file (the format parse_wav reads).
std::string make_wav(const std::vector<int16_t>& samples, uint32_t sample_rate = 16000,
                     uint16_t channels = 1);

}  // namespace tovalune::server::transcribe
