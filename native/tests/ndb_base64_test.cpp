/*
 * Runs the strict check and the decoder over one table of texts, so both must agree on what counts
 * as Base64, then sends byte runs through the encoder and back.
 */
#include <gtest/gtest.h>

#include "ndb/base64.h"

namespace {

using tovalune::ndb::decode_base64;
using tovalune::ndb::encode_base64;
using tovalune::ndb::is_strict_base64;

TEST(NdbBase64, AcceptsOnlyPaddedStandardBase64) {
  struct Case {
    const char* text;
    bool strict;
  };
  // The empty text is valid and decodes to no bytes, which still counts as a value.
  const Case cases[] = {
      {"", true},      {"AAEC", true},    {"AA==", true},      {"AAE=", true},
      {"+/+/", true},  {"AAE", false},    {"AA", false},       {"A===", false},
      {"AA=C", false}, {"=AAA", false},   {"AAEC=", false},    {"AA-_", false},
      {"AA E", false}, {"AAEC\n", false}, {"AA==AAEC", false}, {"AAE\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_strict_base64(c.text), c.strict) << '"' << c.text << '"';
    EXPECT_EQ(decode_base64(c.text).has_value(), c.strict) << '"' << c.text << '"';
  }
}

TEST(NdbBase64, RoundTripsEveryByte) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // Lengths 1 and 2 need two and one padding characters, 0 and 3 none; 256 is 85 × 3 + 1, so it
  // ends in two.
  for (std::size_t n : {0, 1, 2, 3, 256}) {
    std::vector<std::uint8_t> bytes(all.begin(), all.begin() + n);
    std::string text = encode_base64(bytes.data(), bytes.size());
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(decode_base64(text), bytes) << text;
  }
  const std::uint8_t three[] = {0, 1, 2};
  EXPECT_EQ(encode_base64(three, 3), "AAEC");
}

}  // namespace
