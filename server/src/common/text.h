#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server {

// Runs of whitespace become one space; leading and trailing whitespace is removed.
std::string collapse_whitespace(std::string_view text);

// ASCII lower case (the rest of UTF-8 is left as it is).
std::string to_lower(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The number of code points of well-formed UTF-8.
size_t utf8_length(std::string_view text);

// Splits on any of the separator characters, dropping empty pieces after trimming.
std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators);

// The sentences of a text, each ending with its mark (".", "!" or "?") and trimmed; a last
// one without a mark is kept as it is.
std::vector<std::string> split_sentences(std::string_view text);

bool starts_with_word(std::string_view text, std::string_view word);

}  // namespace tovalune::server
