// Standard padded Base64 for bytes on the bridge. Decoding is strict: GLib's decoder skips
// characters outside the alphabet silently, so the text is checked before it is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::ndb {

// True when `text` is standard Base64 (A-Z a-z 0-9 + /), padded with "=" to a multiple of four.
bool is_strict_base64(std::string_view text);

// The decoded bytes, or nullopt when the text is not strict Base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

std::string encode_base64(const std::uint8_t* data, std::size_t size);

}  // namespace tovalune::ndb
