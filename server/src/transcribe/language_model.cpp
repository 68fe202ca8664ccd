#include "transcribe/language_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovalune::server::transcribe {

namespace {

constexpr const char* kStart = "<s>";
constexpr const char* kEnd = "</s>";
constexpr double kDiscount = 0.5;    // taken from every seen n-gram for the unseen ones
constexpr double kUnigramAdd = 0.1;  // keeps every word of the vocabulary possible
constexpr double kFloor = 1e-12;

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         c == '\'';
}

std::string log10_text(double p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", std::log10(std::max(p, kFloor)));
  return buffer;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::vector<std::string> words_of(std::string_view sentence) {
  std::string text(sentence);
  // The typographic apostrophe (U+2019) counts as the plain one.
  for (size_t at; (at = text.find("\xE2\x80\x99")) != std::string::npos;) text.replace(at, 3, "'");
  std::vector<std::string> words;
  std::string word;
  auto finish = [&] {
    // Quotes around a word are not part of it.
    size_t first = word.find_first_not_of('\'');
    size_t last = word.find_last_not_of('\'');
    if (first != std::string::npos) words.push_back(word.substr(first, last - first + 1));
    word.clear();
  };
  for (unsigned char c : text) {
    if (is_word_byte(c)) {
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      finish();
    }
  }
  finish();
  return words;
}

void NgramCounts::add(const std::vector<std::string>& words, int times) {
  if (words.empty() || times <= 0) return;
  std::vector<std::string> tokens{kStart};
  tokens.insert(tokens.end(), words.begin(), words.end());
  tokens.push_back(kEnd);
  for (size_t i = 0; i < tokens.size(); ++i) {
    for (size_t order = 1; order <= 3 && order <= i + 1; ++order) {
      Ngram gram(tokens.begin() + static_cast<long>(i + 1 - order),
                 tokens.begin() + static_cast<long>(i + 1));
      if (order == 1 && gram[0] == kStart) continue;  // the start is given, never predicted
      counts_[order - 1][gram] += times;
    }
  }
}

std::set<std::string> NgramCounts::vocabulary() const {
  std::set<std::string> words;
  for (const auto& [gram, count] : counts_[0]) {
    if (gram[0] != kEnd) words.insert(gram[0]);
  }
  return words;
}

std::string NgramCounts::arpa() const {
  // Probabilities of each order, interpolated with the order below.
  std::map<Ngram, double> prob[3];
  double total = 0;
  for (const auto& [gram, count] : counts_[0]) total += count;
  double vocabulary = static_cast<double>(counts_[0].size());
  for (const auto& [gram, count] : counts_[0]) {
    prob[0][gram] = (count + kUnigramAdd) / (total + kUnigramAdd * vocabulary);
  }
  // The probability of a gram's last word after its context less the first word: always listed,
  // since every n-gram's tail was counted with it.
  auto lower_prob = [&](const Ngram& gram) -> double {
    Ngram shorter(gram.begin() + 1, gram.end());
    auto it = prob[shorter.size() - 1].find(shorter);
    return it == prob[shorter.size() - 1].end() ? kFloor : it->second;
  };
  // Context counts and the number of distinct followers of each context.
  std::map<Ngram, std::pair<double, double>> context[3];
  for (size_t order = 2; order <= 3; ++order) {
    for (const auto& [gram, count] : counts_[order - 1]) {
      auto& c = context[order - 1][Ngram(gram.begin(), gram.end() - 1)];
      c.first += count;
      c.second += 1;
    }
    for (const auto& [gram, count] : counts_[order - 1]) {
      const auto& [seen, followers] = context[order - 1][Ngram(gram.begin(), gram.end() - 1)];
      double left = kDiscount * followers / seen;
      prob[order - 1][gram] = std::max(count - kDiscount, 0.0) / seen + left * lower_prob(gram);
    }
  }
  // Back-off weights: what the listed followers of a context leave, over what the lower order
  // gives those same followers.
  std::map<Ngram, double> backoff[2];
  for (size_t order = 2; order <= 3; ++order) {
    std::map<Ngram, std::pair<double, double>> sums;
    for (const auto& [gram, p] : prob[order - 1]) {
      auto& s = sums[Ngram(gram.begin(), gram.end() - 1)];
      s.first += p;
      s.second += lower_prob(gram);
    }
    for (const auto& [ctx, s] : sums) {
      backoff[order - 2][ctx] = std::max(1.0 - s.first, kFloor) / std::max(1.0 - s.second, kFloor);
    }
  }
  auto bow_text = [&](size_t order, const Ngram& gram) -> std::string {
    if (order == 3) return "";
    auto it = backoff[order - 1].find(gram);
    return it == backoff[order - 1].end() ? "" : " " + log10_text(it->second);
  };
  std::string out = "\\data\\\n";
  out += "ngram 1=" + std::to_string(prob[0].size() + 1) + "\n";
  out += "ngram 2=" + std::to_string(prob[1].size()) + "\n";
  out += "ngram 3=" + std::to_string(prob[2].size()) + "\n\n\\1-grams:\n";
  out += "-99.000000 <s>" + bow_text(1, {kStart}) + "\n";
  for (const auto& [gram, p] : prob[0])
    out += log10_text(p) + " " + gram[0] + bow_text(1, gram) + "\n";
  for (size_t order = 2; order <= 3; ++order) {
    out += "\n\\" + std::to_string(order) + "-grams:\n";
    for (const auto& [gram, p] : prob[order - 1]) {
      out += log10_text(p) + " " + joined(gram) + bow_text(order, gram) + "\n";
    }
  }
  out += "\n\\end\\\n";
  return out;
}

}  // namespace tovalune::server::transcribe
