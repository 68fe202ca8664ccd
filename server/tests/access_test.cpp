/*
 * Checks the rules on who may reach the server: how a listen address is read, which hosts count as
 * loopback, when a bearer token is needed, how tokens are stored and which page origins may read
 * answers. Lists of accepted and refused strings drive most tests, and a failure prints the string
 * at fault. The token test works on a real file in a temporary folder.
 */
#include "access/access.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/digest.h"
#include "test_support.h"

namespace tovalune::server::access {
namespace {

TEST(Access, ParsesListenAddresses) {
  EXPECT_EQ(parse_listen("127.0.0.1:8787").host, "127.0.0.1");
  EXPECT_EQ(parse_listen("127.0.0.1:8787").port, 8787);
  EXPECT_EQ(parse_listen("[::1]:0").host, "::1");
  EXPECT_EQ(parse_listen(":9000").host, "0.0.0.0");
  // An IPv6 host needs its brackets, so "::1:80" is refused while "[::1]:0" above is taken. 99999
  // is beyond the highest port, 65535.
  for (const char* bad : {"", "8787", "host:", "host:port", "h:99999", "::1:80", "h:-1"}) {
    EXPECT_THROW(parse_listen(bad), std::invalid_argument) << bad;
  }
}

TEST(Access, KnowsLoopbackAddresses) {
  for (const char* yes : {"127.0.0.1", "127.8.9.10", "::1", "localhost", "LOCALHOST"}) {
    EXPECT_TRUE(is_loopback_host(yes)) << yes;
  }
  for (const char* no :
       {"0.0.0.0", "::", "192.168.1.2", "128.0.0.1", "example.org", "::ffff:1.2.3.4"}) {
    EXPECT_FALSE(is_loopback_host(no)) << no;
  }
}

TEST(Access, TokensAreNeededOffLoopbackOnly) {
  AccessPolicy loopback(true, {});
  EXPECT_TRUE(loopback.allows(""));
  EXPECT_TRUE(loopback.allows("Bearer something-from-the-account-platform"));

  AccessPolicy open_address(false, {sha256_hex("secret-1")});
  // The scheme's name is matched in any case; the token exactly.
  for (const char* good : {"Bearer secret-1", "bearer secret-1", "BEARER secret-1"}) {
    EXPECT_TRUE(open_address.allows(good)) << good;
  }
  for (const char* bad : {"", "Bearer ", "Bearer secret-2", "Bearer Secret-1", "secret-1",
                          "Basic secret-1", "Bearersecret-1", "Bearer secret-1 "}) {
    EXPECT_FALSE(open_address.allows(bad)) << bad;
  }
}

TEST(Access, TokenFileKeepsHashesOnly) {
  testing::TempDir dir;
  auto file = dir.path / "tokens";
  // No token has been added yet, and that gives an empty list, not an exception.
  EXPECT_TRUE(load_token_hashes(file).empty());
  std::string token = add_token(file);
  std::string second = add_token(file);
  EXPECT_NE(token, second);
  auto hashes = load_token_hashes(file);
  EXPECT_EQ(hashes.size(), 2u);
  EXPECT_TRUE(AccessPolicy(false, hashes).allows("Bearer " + token));
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content.find(token), std::string::npos) << "the token itself was stored";

  // One line that is no hash fails the whole load; it is not skipped.
  std::ofstream(file, std::ios::app) << "not-a-hash\n";
  EXPECT_THROW(load_token_hashes(file), std::runtime_error);
}

TEST(Access, OriginsOfTheAppAndOfThisMachineMayReadAnswers) {
  for (const char* yes :
       {"tovalune://app", "app://index", "http://localhost:5173", "http://127.0.0.1:4173",
        "http://[::1]:8080", "https://trusted.example"}) {
    EXPECT_TRUE(origin_allowed(yes, {"https://trusted.example"})) << yes;
  }
  for (const char* no : {"https://evil.example", "http://192.168.0.5", "null", "",
                         "http://localhost.evil.example", "://x"}) {
    EXPECT_FALSE(origin_allowed(no, {"https://trusted.example"})) << no;
  }
}

}  // namespace
}  // namespace tovalune::server::access
