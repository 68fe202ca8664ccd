/*
 * Checks how words get the recogniser's phones: cmu_phones_from_ipa translates phonemes, and
 * espeak_pronunciations does it for a list of words.
 */
#include "transcribe/pronunciation.h"

#include <gtest/gtest.h>

namespace tovalune::server::transcribe {
namespace {

TEST(Pronunciation, MapsEspeakPhonemesToTheRecognisersPhones) {
  // Stress marks are dropped. One symbol group may give two phones, as ɛɹ gives EH R, while ɜː
  // gives only ER.
  const std::pair<const char*, const char*> cases[] = {
      {"t_ˈoʊ_v_ɐ_l_ˌuː_n", "T OW V AH L UW N"},
      {"dʒ_ˈoʊ_k_w_ɪ_m", "JH OW K W IH M"},
      {"h_ə_l_ˈoʊ", "HH AH L OW"},
      {"ð_ˈɛɹ", "DH EH R"},
      {"t_w_ˈɛ_n_t_i", "T W EH N T IY"},
      {"θ_ˈɪŋ", "TH IH NG"},
      {"ʃ_ˈɜː_t", "SH ER T"},
      // an unknown sound leaves the word out rather than guessing
      {"k_ˈø_n", ""},
  };
  for (const auto& [ipa, phones] : cases) EXPECT_EQ(cmu_phones_from_ipa(ipa), phones) << ipa;
}

TEST(Pronunciation, AsksEspeakForPlainWordsOnly) {
  // The space, the leading dash and the empty text keep the last three out of the result.
  auto found = espeak_pronunciations({"tovalune", "joaquim", "two words", "-x", ""});
  EXPECT_EQ(found.size(), 2u);
  ASSERT_TRUE(found.count("tovalune"));
  EXPECT_TRUE(found["tovalune"].starts_with("T OW V")) << found["tovalune"];
  ASSERT_TRUE(found.count("joaquim"));
  EXPECT_TRUE(found["joaquim"].starts_with("JH OW")) << found["joaquim"];
}

}  // namespace
}  // namespace tovalune::server::transcribe
