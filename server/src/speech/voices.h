#pragma once
#include <string>
#include <string_view>

namespace tovalune::server::speech {

// What espeak-ng is told for one request: which voice and how to pace it.
struct VoiceParams {
  std::string espeak_voice;  // language plus variant, for example "en-us+f3"
  int pitch = 50;            // 0..100
  int range = 50;            // 0..100, 0 is monotone
  int rate = 160;            // words per minute
  int word_gap = 0;          // extra pause between words, in 10 ms units
  bool operator==(const VoiceParams&) const = default;
};

// The voice used when a request names none.
inline constexpr std::string_view kDefaultVoice = "coral";

// The exact instruction texts of the five styles the client sends.
namespace style {
inline constexpr std::string_view kTutor =
    "Speak clearly and at a natural pace, as a friendly English tutor.";
inline constexpr std::string_view kSlow =
    "Speak slowly and very clearly, with a short pause after each group of words, as a teacher "
    "does for a learner of English.";
inline constexpr std::string_view kBritish =
    "Speak with a natural British accent from London, clearly and at a natural pace.";
inline constexpr std::string_view kKorean =
    "Speak English clearly and warmly, with a light Korean accent, at a calm pace.";
inline constexpr std::string_view kBeginner =
    "Speak at a natural, lively pace, as a friendly person talks, never slowly. Say each word "
    "clearly. Use a warm and playful voice with real feeling, in the mood of your line: happy, "
    "curious or surprised.";
}  // namespace style

// The parameters of a voice name and a style text. An unknown voice throws
// std::invalid_argument; a style text that is none of the five is read for "slow" and
// "British" and otherwise spoken as the tutor style.
VoiceParams voice_params(std::string_view voice, std::string_view style_text);

// A tag naming the voice set: it changes whenever the engine version or any parameter of
// the tables changes, so clients drop audio made by another voice set.
std::string voices_tag(std::string_view engine_version);

}  // namespace tovalune::server::speech
