/*
 * Tests how text is split into words and how counted sentences become a language model of up to
 * three words. The model is written out as ARPA text, read back into a table here, and its
 * probabilities are worked out again by the back-off rule. This way the test judges the model as a
 * reader of the file would see it.
 */
#include "transcribe/language_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace tovalune::server::transcribe {
namespace {

// The bytes E2 80 99 are a curly apostrophe, which becomes a plain one. Apostrophes stay inside a
// word but are dropped around it, a hyphen splits, and a text of mere punctuation gives no words.
TEST(WordsOf, SplitsAsTheRecogniserSpells) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Hello, Pip! Good morning!", {"hello", "pip", "good", "morning"}},
      {"I don't like it.", {"i", "don't", "like", "it"}},
      {"I don\xE2\x80\x99t know", {"i", "don't", "know"}},
      {"'Quoted' words", {"quoted", "words"}},
      {"twenty-one years", {"twenty", "one", "years"}},
      {"I have 20 cats", {"i", "have", "20", "cats"}},
      {"S\xC3\xA3o Paulo", {"s\xC3\xA3o", "paulo"}},
      {"  ...  ", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(words_of(text), words) << text;
}

// The model as a table: n-gram text to its log10 probability and back-off weight.
struct Arpa {
  std::map<int, int> declared;
  std::map<std::string, std::pair<double, double>> grams;
};

Arpa read_arpa(const std::string& text) {
  Arpa a;
  std::istringstream in(text);
  int order = 0;
  for (std::string line; std::getline(in, line);) {
    // In a line such as "ngram 2=17", stoi stops at the equals sign and gives the order 2; the
    // part behind it gives the count 17.
    if (line.starts_with("ngram ")) {
      a.declared[std::stoi(line.substr(6))] = std::stoi(line.substr(line.find('=') + 1));
    } else if (line.size() > 3 && line[0] == '\\' && line.find("-grams:") != std::string::npos) {
      // The digit after the backslash is the order, so "\2-grams:" sets 2 for the lines that
      // follow.
      order = line[1] - '0';
    } else if (order > 0 && !line.empty() && line[0] != '\\') {
      std::istringstream fields(line);
      double p = 0;
      fields >> p;
      std::string gram, w;
      for (int i = 0; i < order && fields >> w; ++i) gram += (gram.empty() ? "" : " ") + w;
      // The longest n-grams carry no back-off weight. The value then stays 0, which as a log10
      // means a weight of 1.
      double bow = 0;
      fields >> bow;
      a.grams[gram] = {p, bow};
    }
  }
  return a;
}

double p_of(const Arpa& a, const std::string& gram) {
  auto it = a.grams.find(gram);
  EXPECT_NE(it, a.grams.end()) << gram;
  return it == a.grams.end() ? 0 : std::pow(10.0, it->second.first);
}

// A context that is not in the table weighs 1 and leaves the shorter model's probability
// unchanged. A missing n-gram in p_of, by contrast, fails the test.
double bow_of(const Arpa& a, const std::string& gram) {
  auto it = a.grams.find(gram);
  return it == a.grams.end() ? 1 : std::pow(10.0, it->second.second);
}

// The probability of the next word by back-off, as a reader of the model computes it.
double next_word(const Arpa& a, const std::string& h1, const std::string& h2,
                 const std::string& w) {
  // The longest match wins: the three words, then the last two times the weight of the full
  // context, then the word alone times the weights of both contexts.
  if (a.grams.count(h1 + " " + h2 + " " + w)) return p_of(a, h1 + " " + h2 + " " + w);
  if (a.grams.count(h2 + " " + w)) return bow_of(a, h1 + " " + h2) * p_of(a, h2 + " " + w);
  return bow_of(a, h1 + " " + h2) * bow_of(a, h2) * p_of(a, w);
}

TEST(NgramCounts, MakesAProperModelWhoseCountsMatter) {
  NgramCounts counts;
  counts.add(words_of("I am from Brazil."));
  counts.add(words_of("You are my friend."));
  counts.add(words_of("I am happy."), 3);
  Arpa a = read_arpa(counts.arpa());
  EXPECT_EQ(counts.vocabulary(), (std::set<std::string>{"i", "am", "from", "brazil", "you", "are",
                                                        "my", "friend", "happy"}));
  // Every section has as many lines as it declares.
  std::map<int, int> listed;
  // The order of an entry is its number of blanks plus one: "i am from" has two and counts as 3.
  for (const auto& [gram, v] : a.grams)
    ++listed[1 + static_cast<int>(std::count(gram.begin(), gram.end(), ' '))];
  EXPECT_EQ(listed, a.declared);
  // After "<s> i am" the whole vocabulary (with the end) sums to one.
  std::vector<std::string> next{"i",   "am", "from",   "brazil", "you",
                                "are", "my", "friend", "happy",  "</s>"};
  // The contexts differ on purpose: the start of a sentence, one with several ways on, one that
  // ends a sentence, and "brazil you", which no added sentence contains. The start mark is not
  // among the next words, as nothing leads to it.
  for (auto [h1, h2] : {std::pair{"<s>", "i"}, std::pair{"i", "am"}, std::pair{"my", "friend"},
                        std::pair{"brazil", "you"}}) {
    double sum = 0;
    for (const auto& w : next) sum += next_word(a, h1, h2, w);
    EXPECT_NEAR(sum, 1.0, 1e-3) << h1 << " " << h2;
  }
  // The sentence said three times is the likelier way on after "i am".
  EXPECT_GT(next_word(a, "i", "am", "happy"), next_word(a, "i", "am", "from"));
  // After "i am", "from" was counted once and "friend" never, so a single sighting must already
  // outweigh none.
  EXPECT_GT(next_word(a, "i", "am", "from"), next_word(a, "i", "am", "friend"));
  // Unseen words stay possible.
  EXPECT_GT(next_word(a, "i", "am", "friend"), 0.0);
}

TEST(NgramCounts, EmptyUntilASentenceIsAdded) {
  NgramCounts counts;
  // Neither a sentence without words nor one added zero times counts as content.
  counts.add({});
  counts.add(words_of("never"), 0);
  EXPECT_TRUE(counts.empty());
  counts.add(words_of("hello"));
  EXPECT_FALSE(counts.empty());
}

}  // namespace
}  // namespace tovalune::server::transcribe
