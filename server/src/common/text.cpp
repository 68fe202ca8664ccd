/*
 * Small text helpers that work on bytes and keep no state. Splitting into pieces or sentences
 * relies on collapse_whitespace() to trim each part, and a part left empty is dropped. The casts
 * to unsigned char are needed throughout, because the character functions of the standard library
 * are undefined for negative values.
 */
#include "common/text.h"

#include <cctype>

namespace tovalune::server {

namespace {
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (char c : text) {
    if (is_space(c)) {
      // A space is only noted here and written before the next visible character, so none appears
      // at either end: "  a \t b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow and gives the top bits of the code point. For C3
    // A9 that is one more byte and 3, then 3 << 6 | 0x29 makes 0xE9.
    size_t extra = 0;
    unsigned int code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // i + extra is the sequence's last byte, so a text that ends in the middle of a character is
    // refused before reading past it.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const unsigned int minimum[] = {0, 0x80, 0x800, 0x10000};
    // The number of following bytes picks the smallest value allowed: C0 80 decodes to 0, below
    // 0x80, and is refused.
    if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once, by
    // its first byte.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    std::string piece = collapse_whitespace(current);
    if (!piece.empty()) out.push_back(piece);
    current.clear();
  };
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      flush();
    } else {
      current.push_back(c);
    }
  }
  // The last piece has no separator after it and would be lost without this call. "a, ,b" split on
  // commas gives "a" and "b".
  flush();
  return out;
}

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    current.push_back(c);
    // The mark is already in the sentence when it is cut. Each mark cuts, so "Hi! Ana" gives "Hi!"
    // and "Ana".
    if (c == '.' || c == '!' || c == '?') {
      std::string s = collapse_whitespace(current);
      if (!s.empty()) out.push_back(s);
      current.clear();
    }
  }
  std::string rest = collapse_whitespace(current);
  if (!rest.empty()) out.push_back(rest);
  return out;
}

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return text.size() == word.size() || !std::isalpha(static_cast<unsigned char>(text[word.size()]));
}

}  // namespace tovalune::server
