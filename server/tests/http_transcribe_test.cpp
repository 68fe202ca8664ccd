/*
 * Sends clips to the transcription endpoint and checks the words heard, the effect of a prompt and
 * the limits on clips and prompts. Spoken clips are made on the spot: the synthesizer speaks a
 * sentence and sox turns it into the format that the endpoint takes. Limits are tested with silent
 * clips, where the length alone matters. Recognition is judged by words found or by overlap, not
 * by exact text, since some mishearing is expected.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "speech/synthesizer.h"
#include "test_support.h"
#include "transcribe/language_model.h"
#include "transcribe/wav.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// A sentence spoken by espeak-ng, resampled by sox (repeatable dither) to the microphone's 16 kHz
// with a little silence around it, as a clip of the microphone would have.
std::string spoken_clip(const std::string& sentence) {
  auto& synth = speech::Synthesizer::instance();
  speech::VoiceParams params = speech::voice_params("ash", speech::style::kTutor);
  // Replaces the speaking rate that the voice and style would give.
  params.rate = 140;
  std::string wav = transcribe::make_wav(synth.samples(sentence, params),
                                         static_cast<uint32_t>(synth.sample_rate()));
  // The directory has to live until the end of the function, as sox's output is read back from it
  // below.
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
  // A failed request is recorded and gives an empty text, so the word checks that follow fail as
  // well instead of reading a missing response.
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
  // Four of the six words are enough here. Each is looked for anywhere in the text, and a hit adds
  // one.
  int found = 0;
  for (const char* word : {"like", "play", "football", "with", "my", "friends"}) {
    found += football.find(word) != std::string::npos;
  }
  EXPECT_GE(found, 4) << "heard: " << football;

  // One second of silence, 16000 samples, is a valid clip: the answer is an empty text and not an
  // error.
  auto silence = server.client().Post(
      "/v1/transcriptions", transcribe::make_wav(std::vector<int16_t>(16000, 0)), "audio/wav");
  EXPECT_EQ(silence->status, 200);
  EXPECT_EQ(json::parse(silence->body)["text"], "");
}

// The words of a transcript with the expected sentence as the prompt.
std::string heard_with_prompt(const RunningServer& server, const std::string& clip,
                              const std::string& prompt) {
  // The body is taken up by the clip, so the prompt travels in the query, encoded because it
  // contains blanks.
  httplib::Params params{{"prompt", prompt}};
  auto res = server.client().Post(
      "/v1/transcriptions?" + httplib::detail::params_to_query_str(params), clip, "audio/wav");
  EXPECT_TRUE(res);
  if (!res) return "";
  EXPECT_EQ(res->status, 200) << res->body;
  return json::parse(res->body)["text"];
}

TEST(HttpTranscription, ThePromptHelpsTheRightSentenceAndNotAnother) {
  RunningServer server(shared_engines());
  // Without the course model the comparison below would say nothing about the prompt, so the test
  // stops here.
  ASSERT_TRUE(shared_engines().recognizer->has_course_model());
  // Course sentences that the general model alone mishears in espeak-ng's voice.
  const std::string sentences[] = {"We are from Brazil.", "My brother works at the hotel."};
  std::string clips[2];
  // Each clip is made once and heard three times: with its own prompt, with none and with the
  // other sentence's prompt.
  for (int i = 0; i < 2; ++i) clips[i] = spoken_clip(sentences[i]);
  double gained = 0;
  for (int i = 0; i < 2; ++i) {
    auto expected = transcribe::words_of(sentences[i]);
    std::string right = heard_with_prompt(server, clips[i], sentences[i]);
    double prompted = word_overlap(transcribe::words_of(right), expected);
    EXPECT_GE(prompted, 0.8) << right;
    auto plain = server.client().Post("/v1/transcriptions", clips[i], "audio/wav");
    ASSERT_TRUE(plain);
    std::string general = json::parse(plain->body)["text"];
    // Adds up what the prompt gains over the plain hearing. The check after the loop is on the
    // sum, so one sentence may gain little if the other gains enough.
    gained += prompted - word_overlap(transcribe::words_of(general), expected);
    // Another sentence with this one as the prompt is still heard as the other one.
    int o = 1 - i;
    // The other clip is heard with this sentence as its prompt. The result must stay closer to
    // what was said than to the prompt, or a learner could be credited with words never spoken.
    auto said = transcribe::words_of(heard_with_prompt(server, clips[o], sentences[i]));
    EXPECT_LT(word_overlap(said, expected), 0.5) << sentences[o];
    EXPECT_GT(word_overlap(said, transcribe::words_of(sentences[o])), word_overlap(said, expected))
        << sentences[o];
  }
  EXPECT_GT(gained, 0.5) << "the prompt should help where the general model fails";
}

TEST(HttpTranscription, TakesTheAppsLongestClipAndRefusesBadPrompts) {
  RunningServer server(shared_engines());
  // 30 s of recording after 0.5 s of pre-roll (and its last partial block).
  for (size_t samples : {488000u, 490000u, 512000u}) {
    // At 16000 samples a second the three lengths are 30.5, 30.625 and exactly 32 seconds. The
    // last one is the limit itself and is still accepted.
    auto res = server.client().Post(
        "/v1/transcriptions", transcribe::make_wav(std::vector<int16_t>(samples, 0)), "audio/wav");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << samples << ": " << res->body;
  }
  std::string clip = transcribe::make_wav(std::vector<int16_t>(1600, 0));
  // The bytes FF and FE never occur in UTF-8. The empty query stands for the second case, a prompt
  // of 501 letters put together below; the 500 letters tried after the loop are accepted.
  for (const char* query : {"?prompt=%FF%FE", ""}) {
    std::string path = std::string("/v1/transcriptions") + query;
    if (*query == '\0') path += "?prompt=" + std::string(501, 'a');
    auto res = server.client().Post(path, clip, "audio/wav");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << path;
    EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find("prompt"), std::string::npos);
  }
  EXPECT_EQ(server.client()
                .Post("/v1/transcriptions?prompt=" + std::string(500, 'a'), clip, "audio/wav")
                ->status,
            200);
}

TEST(HttpTranscription, RefusesOtherMediaMalformedAndLongClips) {
  RunningServer server(shared_engines());
  std::string good = transcribe::make_wav(std::vector<int16_t>(1600, 0));
  // The truncated row keeps the header but half of the file, so fewer samples follow than it
  // declares. 513600 samples are 32.1 seconds, just over the limit. The last row is no WAV at all
  // and still gets 413, so the size is checked before the format.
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
