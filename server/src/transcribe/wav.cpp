/*
 * Reads and writes WAV data held in memory. parse_wav walks the RIFF blocks in order, demands an
 * accepted format block before the samples, skips blocks it does not know and returns at the first
 * data block. make_wav writes a 44-byte header and then the samples, and parse_wav can read the
 * result when the rate and channel count are the defaults. The two little-endian readers check no
 * bounds, so their callers must first make sure that the bytes are there.
 */
#include "transcribe/wav.h"

#include <cstring>

namespace tovalune::server::transcribe {

namespace {

uint32_t u32(std::string_view b, size_t at) {
  // The step through unsigned char matters where char is signed: 0x80 would otherwise widen to
  // 0xFFFFFF80 and spoil the higher bytes.
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t u16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Streaming writers leave these in a size field when they do not know the length.
bool unknown_size(uint32_t size) { return size == 0 || size == 0xFFFFFFFFu; }

}  // namespace

Clip parse_wav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    throw WavError("transcription: the audio is not a WAV file");
  }
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    uint32_t size = u32(bytes, at + 4);
    size_t body = at + 8;
    size_t remaining = bytes.size() - body;
    if (id == "fmt ") {
      if (size < 16 || size > remaining)
        throw WavError("transcription: the WAV format block is broken");
      uint16_t format = u16(bytes, body);
      uint16_t channels = u16(bytes, body + 2);
      uint32_t rate = u32(bytes, body + 4);
      uint16_t bits = u16(bytes, body + 14);
      // The extensible format keeps the real format code in the two bytes at offset 24, hence the
      // demand for at least 26 bytes.
      if (format == kFormatExtensible && size >= 26) format = u16(bytes, body + 24);
      if (format != kFormatPcm || channels != 1 || rate != 16000 || bits != 16) {
        throw WavError("transcription: the WAV must be 16 kHz mono 16-bit PCM (got format " +
                       std::to_string(format) + ", " + std::to_string(channels) + " channel(s), " +
                       std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits)");
      }
      have_format = true;
    } else if (id == "data") {
      if (!have_format)
        throw WavError("transcription: the WAV has no format block before its data");
      // A size of 0xFFFFFFFF exceeds what remains and a size of 0 does not, so the two unknown
      // sizes take different branches to the same result: all the remaining bytes are samples.
      size_t length = size;
      if (size > remaining) {
        if (!unknown_size(size)) throw WavError("transcription: the WAV data is cut short");
        length = remaining;
      } else if (size == 0) {
        length = remaining;
      }
      Clip clip;
      // An odd last byte is dropped: 5 bytes give 2 samples, and 4 bytes are copied.
      clip.samples.resize(length / 2);
      std::memcpy(clip.samples.data(), bytes.data() + body, clip.samples.size() * 2);
      return clip;
    }
    if (size > remaining) throw WavError("transcription: the WAV is cut short");
    // A block of 3 bytes moves on by 8 + 3 + 1 = 12.
    at = body + size + (size & 1);  // blocks are padded to an even length
  }
  throw WavError("transcription: the WAV has no audio data");
}

std::string make_wav(const std::vector<int16_t>& samples, uint32_t sample_rate, uint16_t channels) {
  uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format block and 8 for the
  // data header make 36.
  put32(out, 36 + data_size);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, kFormatPcm);
  put16(out, channels);
  put32(out, sample_rate);
  put32(out, sample_rate * channels * 2);
  put16(out, static_cast<uint16_t>(channels * 2));
  put16(out, 16);
  out += "data";
  put32(out, data_size);
  out.append(reinterpret_cast<const char*>(samples.data()), data_size);
  return out;
}

}  // namespace tovalune::server::transcribe
