#pragma once
#include <string>
#include <string_view>

namespace tovalune::server {

// SHA-256 of the bytes, as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// A fresh random token (32 bytes from the system's generator, as hexadecimal).
std::string random_token();

// Compares two texts in time that does not depend on where they differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tovalune::server
