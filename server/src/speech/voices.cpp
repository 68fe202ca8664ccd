/*
 * Turns a voice name and a style text into the settings espeak-ng is given. The voice fixes the
 * variant and pitch, the style fixes the language, range, rate and word gap, and voice_params
 * joins the two. voices_tag runs that same lookup over the whole table and the five styles and
 * hashes the results, so the tag follows what voice_params would answer.
 */
#include "speech/voices.h"

#include <stdexcept>
#include <vector>

#include "common/digest.h"
#include "common/text.h"

namespace tovalune::server::speech {

namespace {

struct Voice {
  std::string name;
  std::string variant;
  int pitch;
};

// One espeak-ng variant and pitch per name, so that no two names sound alike.
const std::vector<Voice>& voice_table() {
  static const std::vector<Voice> table = {
      {"alloy", "f4", 50}, {"ash", "m3", 42},     {"ballad", "m2", 55}, {"coral", "f3", 58},
      {"echo", "m1", 48},  {"fable", "m7", 52},   {"nova", "f2", 66},   {"onyx", "m6", 28},
      {"sage", "f1", 44},  {"shimmer", "f5", 72}, {"verse", "m4", 60},
  };
  return table;
}

struct Pace {
  std::string_view language;
  int range;
  int rate;
  int word_gap;
};

constexpr Pace kTutorPace{"en-us", 50, 160, 0};
constexpr Pace kSlowPace{"en-us", 45, 112, 6};
constexpr Pace kBritishPace{"en-gb-x-rp", 50, 158, 0};
constexpr Pace kKoreanPace{"en-us", 40, 145, 1};
constexpr Pace kBeginnerPace{"en-us", 78, 168, 0};

Pace pace_of(std::string_view text) {
  // Exact texts are compared first because the word search below would misread some of them: the
  // Korean and beginner texts would both end as the tutor pace.
  if (text == style::kTutor) return kTutorPace;
  if (text == style::kSlow) return kSlowPace;
  if (text == style::kBritish) return kBritishPace;
  if (text == style::kKorean) return kKoreanPace;
  if (text == style::kBeginner) return kBeginnerPace;
  std::string lower = to_lower(text);
  // "never slow" anywhere in the text cancels the slow pace, so "lively, never slowly" falls
  // through to the checks below.
  if (lower.find("slow") != std::string::npos && lower.find("never slow") == std::string::npos) {
    return kSlowPace;
  }
  if (lower.find("british") != std::string::npos) return kBritishPace;
  return kTutorPace;
}

}  // namespace

VoiceParams voice_params(std::string_view voice, std::string_view style_text) {
  if (voice.empty()) voice = kDefaultVoice;
  // Names match by exact case. "coral" with the slow text gives "en-us+f3", pitch 58, range 45,
  // rate 112 and word gap 6.
  for (const auto& v : voice_table()) {
    if (v.name != voice) continue;
    Pace pace = pace_of(style_text.empty() ? style::kTutor : style_text);
    return VoiceParams{std::string(pace.language) + "+" + v.variant, v.pitch, pace.range, pace.rate,
                       pace.word_gap};
  }
  throw std::invalid_argument("speech: unknown voice \"" + std::string(voice) + "\"");
}

std::string voices_tag(std::string_view engine_version) {
  std::string table(engine_version);
  // The digest depends on the order of voices and styles, so reordering the table changes the tag
  // as well.
  for (const auto& v : voice_table()) {
    for (auto s :
         {style::kTutor, style::kSlow, style::kBritish, style::kKorean, style::kBeginner}) {
      VoiceParams p = voice_params(v.name, s);
      table += "|" + p.espeak_voice + "," + std::to_string(p.pitch) + "," +
               std::to_string(p.range) + "," + std::to_string(p.rate) + "," +
               std::to_string(p.word_gap);
    }
  }
  return "espeak-ng-" + std::string(engine_version) + "-" + sha256_hex(table).substr(0, 8);
}

}  // namespace tovalune::server::speech
