/*
 * Wraps OpenSSL for hashing, random tokens and comparing secrets, with binary results written as
 * lowercase hexadecimal by one shared helper. A failure in OpenSSL's hashing or random generator
 * throws, so a caller never receives an empty or partly filled result.
 */
#include "common/digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tovalune::server {

namespace {
// Writes the high four bits first, so the byte 0xAF gives "af" and the output is exactly twice the
// input's size.
std::string to_hex(const unsigned char* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}
}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha-256 failed");
  }
  return to_hex(digest, size);
}

std::string random_token() {
  unsigned char bytes[32];
  // The result must be checked: on failure the buffer cannot be used as random.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes available");
  return to_hex(bytes, sizeof bytes);
}

// CRYPTO_memcmp reads the same number of bytes from both, so the sizes must be equal before it
// runs.
bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tovalune::server
