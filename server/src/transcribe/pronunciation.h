#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::transcribe {

// Whose reading of the spelling: espeak-ng's American English voice, or its Brazilian Portuguese
// one reading English words as a learner who reads them by Portuguese rules would.
enum class Reading { american, brazilian };

// The recogniser's phones (the CMU dictionary's set, without stress) for one word as espeak-ng
// writes it with `--ipa --sep=_`; "" when a sound has no counterpart.
std::string cmu_phones_from_ipa(std::string_view ipa, Reading reading = Reading::american);

// Pronunciations of words (as words_of gives them) by espeak-ng, in the recogniser's phones.
// Words espeak-ng does not say, or says with sounds outside the set, are left out; throws
// std::runtime_error when espeak-ng can not be run.
std::map<std::string, std::string> espeak_pronunciations(const std::vector<std::string>& words,
                                                         Reading reading = Reading::american);

}  // namespace tovalune::server::transcribe
