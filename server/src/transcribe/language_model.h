#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::transcribe {

// The words of a sentence as the recogniser spells them: lower case, split at blanks, hyphens
// and punctuation; apostrophes inside a word are kept ("don't"), digits and other letters too.
std::vector<std::string> words_of(std::string_view sentence);

// Counts of the word sequences of some sentences, and the trigram model they make (in the
// ARPA text format the recogniser reads). Sentences added more times weigh more.
class NgramCounts {
 public:
  void add(const std::vector<std::string>& words, int times = 1);
  bool empty() const { return counts_[0].empty(); }
  std::set<std::string> vocabulary() const;

  // Interpolated absolute discounting, written as a back-off model.
  std::string arpa() const;

 private:
  using Ngram = std::vector<std::string>;
  std::map<Ngram, double> counts_[3];  // by order: unigrams, bigrams, trigrams
};

}  // namespace tovalune::server::transcribe
