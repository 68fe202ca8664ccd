/*
 * Checks how a voice name and a style text become engine parameters, and that those parameters
 * change the sound. The first tests compare parameter values only; the last renders real speech
 * through the shared Synthesizer instance.
 */
#include "speech/voices.h"

#include <gtest/gtest.h>

#include <set>

#include "speech/synthesizer.h"

namespace tovalune::server::speech {
namespace {

TEST(Voices, EveryCourseVoiceIsKnownAndSoundsDifferent) {
  const std::vector<std::string> course = {"alloy", "ash",  "ballad", "coral",   "echo", "fable",
                                           "nova",  "onyx", "sage",   "shimmer", "verse"};
  std::set<std::pair<std::string, int>> seen;
  for (const auto& name : course) {
    // The style is held fixed, so a repeated pair of base voice and pitch can only come from two
    // names mapped alike.
    VoiceParams p = voice_params(name, style::kTutor);
    EXPECT_TRUE(seen.insert({p.espeak_voice, p.pitch}).second) << name << " sounds like another";
  }
  EXPECT_EQ(voice_params("", ""), voice_params("coral", style::kTutor));
  EXPECT_THROW(voice_params("robot", style::kTutor), std::invalid_argument);
}

TEST(Voices, StylesSetPaceAndAccent) {
  VoiceParams tutor = voice_params("coral", style::kTutor);
  VoiceParams slow = voice_params("coral", style::kSlow);
  // With a tutor rate of 160, slow would have to stay below 120.
  EXPECT_LT(slow.rate, tutor.rate * 3 / 4);
  EXPECT_GT(slow.word_gap, tutor.word_gap);
  // rfind with position 0 can match only at the start, so a result of 0 means "has this prefix".
  EXPECT_EQ(voice_params("coral", style::kBritish).espeak_voice.rfind("en-gb", 0), 0u);
  EXPECT_EQ(tutor.espeak_voice.rfind("en-us", 0), 0u);
  EXPECT_GT(voice_params("coral", style::kBeginner).rate, voice_params("coral", style::kSlow).rate);
  // Styles may be free text: unknown wording falls back to the tutor style, while an unknown voice
  // name throws.
  EXPECT_EQ(voice_params("coral", "Please speak slowly"), slow);
  EXPECT_EQ(voice_params("coral", "something else"), tutor);
}

TEST(Voices, TagFollowsTheEngineVersion) {
  EXPECT_EQ(voices_tag("1.51"), voices_tag("1.51"));
  EXPECT_NE(voices_tag("1.51"), voices_tag("1.52"));
}

TEST(Synthesizer, SlowStyleTakesClearlyLongerAndBritishSoundsDifferent) {
  Synthesizer& synth = Synthesizer::instance();
  const std::string sentence = "I would like a cup of tea and a piece of cake, please.";
  size_t tutor = synth.samples(sentence, voice_params("coral", style::kTutor)).size();
  size_t slow = synth.samples(sentence, voice_params("coral", style::kSlow)).size();
  EXPECT_GT(tutor, static_cast<size_t>(synth.sample_rate()));  // more than a second of speech
  // Multiplying first matters in integer math, since 13 / 10 alone would be 1. For 30000 tutor
  // samples, slow needs more than 39000.
  EXPECT_GT(slow, tutor * 13 / 10);
  EXPECT_NE(synth.samples(sentence, voice_params("coral", style::kBritish)),
            synth.samples(sentence, voice_params("coral", style::kTutor)));
}

}  // namespace
}  // namespace tovalune::server::speech
