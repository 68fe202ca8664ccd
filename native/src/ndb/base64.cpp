/*
 * Converts bytes to and from Base64 through GLib, which gets to decode only text that has passed
 * the check of length, alphabet and padding.
 */
#include "ndb/base64.h"

#include <glib.h>

#include <memory>

namespace tovalune::ndb {

namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

bool is_strict_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  // At most two trailing "=" count as padding: "QQ==" has its first two characters checked and
  // passes, while "Q===" fails at its second character.
  if (!text.empty() && text.back() == '=')
    pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - pad; ++i) {
    if (!in_alphabet(text[i])) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (!is_strict_base64(text)) return std::nullopt;
  if (text.empty()) return std::vector<std::uint8_t>{};
  // g_base64_decode needs a NUL-terminated string.
  std::string copy(text);
  gsize size = 0;
  std::unique_ptr<guchar, decltype(&g_free)> data(g_base64_decode(copy.c_str(), &size), g_free);
  return std::vector<std::uint8_t>(data.get(), data.get() + size);
}

std::string encode_base64(const std::uint8_t* data, std::size_t size) {
  // An empty blob can come with a null pointer, so the size is tested before GLib is given the
  // data.
  if (size == 0) return "";
  std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(data, size), g_free);
  return text.get();
}

}  // namespace tovalune::ndb
