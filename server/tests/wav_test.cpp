/*
 * Builds WAV files in memory with make_wav, alters their bytes, and checks what parse_wav returns
 * or which WavError text it gives. The fixed offsets rely on a plain 44-byte header, with the data
 * block starting at 36 and its size at 40.
 */
#include "transcribe/wav.h"

#include <gtest/gtest.h>

namespace tovalune::server::transcribe {
namespace {

// Writes v low byte first into its own copy of the file; at + 3 must lie inside it.
std::string with_u32(std::string wav, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return wav;
}

TEST(Wav, ReadsSamplesBackAndSkipsOddSizedBlocks) {
  std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768};
  EXPECT_EQ(parse_wav(make_wav(samples)).samples, samples);

  // A "LIST" block of odd size (padded to even) between the format and the data.
  std::string wav = make_wav(samples);
  // The size field says 3 but four bytes follow. A parser that skipped only 3 would land on the
  // padding and miss the data block.
  std::string list = std::string("LIST") + '\x03' + '\0' + '\0' + '\0' + "abc" + '\0';
  wav.insert(36, list);
  EXPECT_EQ(parse_wav(wav).samples, samples);
}

TEST(Wav, StreamedFileWithUnknownDataSizeReadsToTheEnd) {
  std::vector<int16_t> samples(100, 7);
  // The declared size exceeds what is there, yet all 200 remaining bytes must come back as 100
  // samples.
  std::string wav = with_u32(make_wav(samples), 40, 0xFFFFFFFFu);
  EXPECT_EQ(parse_wav(wav).samples.size(), 100u);
}

TEST(Wav, RefusesWhatTheRecognizerCanNotTake) {
  std::string good = make_wav(std::vector<int16_t>(160, 0));
  std::string eight_bit = good;
  eight_bit[34] = 8;
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // The good file has 320 data bytes, so dropping 10 leaves fewer than declared. Cutting at 36
  // ends just before the data block, and at 30 inside the format block.
  const Case cases[] = {
      {"empty", "", "not a WAV"},
      {"mp4 bytes",
       std::string("\0\0\0\x18"
                   "ftypmp42",
                   12),
       "not a WAV"},
      {"44.1 kHz", make_wav(std::vector<int16_t>(160, 0), 44100), "44100 Hz"},
      {"stereo", make_wav(std::vector<int16_t>(160, 0), 16000, 2), "2 channel"},
      {"8-bit", eight_bit, "8 bits"},
      {"data cut short", good.substr(0, good.size() - 10), "cut short"},
      {"no data block", good.substr(0, 36), "no audio data"},
      {"format block cut", good.substr(0, 30), "format block is broken"},
  };
  for (const auto& c : cases) {
    try {
      parse_wav(c.bytes);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tovalune::server::transcribe
