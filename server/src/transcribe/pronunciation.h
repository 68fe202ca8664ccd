#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::transcribe {

// The recogniser's phones (the CMU dictionary's set, without stress) for one word as espeak-ng
// writes it with `--ipa --sep=_`; "" when a sound has no counterpart.
std::string cmu_phones_from_ipa(std::string_view ipa);

// Pronunciations of words (as words_of gives them) from espeak-ng's American English, in the
// recogniser's phones. Words espeak-ng does not say, or says with sounds outside the set, are
// left out; throws std::runtime_error when espeak-ng can not be run.
std::map<std::string, std::string> espeak_pronunciations(const std::vector<std::string>& words);

}  // namespace tovalune::server::transcribe
