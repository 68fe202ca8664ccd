#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "speech/synthesizer.h"
#include "test_support.h"
#include "transcribe/wav.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// A sentence spoken by espeak-ng, resampled by sox (repeatable dither) to the microphone's 16 kHz
// with a little silence around it, as a clip of the microphone would have.
std::string spoken_clip(const std::string& sentence) {
  auto& synth = speech::Synthesizer::instance();
  speech::VoiceParams params = speech::voice_params("ash", speech::style::kTutor);
  params.rate = 140;
  std::string wav = transcribe::make_wav(synth.samples(sentence, params),
                                         static_cast<uint32_t>(synth.sample_rate()));
  TempDir dir;
  { std::ofstream(dir.path / "in.wav", std::ios::binary) << wav; }
  EXPECT_EQ(run_command("sox -R '" + (dir.path / "in.wav").string() + "' -r 16000 -c 1 -b 16 '" +
                        (dir.path / "out.wav").string() + "' pad 0.3 0.3"),
            0);
  std::ifstream in(dir.path / "out.wav", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(HttpTranscription, HearsTheWordsOfASpokenSentence) {
  RunningServer server(shared_engines());
  auto heard = [&](const std::string& sentence) -> std::string {
    auto res = server.client().Post("/v1/transcriptions", spoken_clip(sentence), "audio/wav");
    EXPECT_TRUE(res);
    if (!res) return "";
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body)["text"];
  };
  std::string london = heard("I want to go to London.");
  for (const char* word : {"want", "go", "london"}) {
    EXPECT_NE(london.find(word), std::string::npos) << word << " not in: " << london;
  }
  std::string football = heard("I like to play football with my friends.");
  int found = 0;
  for (const char* word : {"like", "play", "football", "with", "my", "friends"}) {
    found += football.find(word) != std::string::npos;
  }
  EXPECT_GE(found, 4) << "heard: " << football;

  auto silence = server.client().Post(
      "/v1/transcriptions", transcribe::make_wav(std::vector<int16_t>(16000, 0)), "audio/wav");
  EXPECT_EQ(silence->status, 200);
  EXPECT_EQ(json::parse(silence->body)["text"], "");
}

TEST(HttpTranscription, RefusesOtherMediaMalformedAndLongClips) {
  RunningServer server(shared_engines());
  std::string good = transcribe::make_wav(std::vector<int16_t>(1600, 0));
  const RefusedRequest cases[] = {
      {"mp4", good, "audio/mp4", 415, "unsupported media type \"audio/mp4\""},
      {"no type", good, "", 415, "unsupported media type"},
      {"json", "{}", "application/json", 415, "audio/wav"},
      {"not RIFF", std::string(100, 'x'), "audio/wav", 400, "not a WAV"},
      {"truncated", good.substr(0, good.size() / 2), "audio/wav", 400, "cut short"},
      {"48 kHz", transcribe::make_wav(std::vector<int16_t>(4800, 0), 48000), "audio/wav", 400,
       "16 kHz mono 16-bit"},
      {"32.1 seconds", transcribe::make_wav(std::vector<int16_t>(513600, 0)), "audio/wav", 413,
       "longer than 32 seconds"},
      {"too many bytes", std::string(http::kMaxClipBytes + 10, '\0'), "audio/wav", 413,
       "larger than"},
  };
  expect_refused(server, "/v1/transcriptions", cases);
  // The parameters of a media type do not matter.
  EXPECT_EQ(server.client().Post("/v1/transcriptions", good, "audio/wav; codecs=1")->status, 200);
}

}  // namespace
}  // namespace tovalune::server::testing
