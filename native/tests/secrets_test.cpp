// The secret commands against a real Secret Service: the keyring of the test session that
// scripts/with-display.sh starts on its private bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/secrets_libsecret.h"

namespace {

using namespace tovalune::app;
using nlohmann::json;

constexpr const char* kName = "zarvo_refresh_token";

// Stored values live in the keyring and outlast a test, so the fixture clears the entry on both
// sides and a test may assume it starts absent.
class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    // Never the learner's own keyring: only the private one of the test session.
    if (std::getenv("TOVALUNE_TEST_SESSION") == nullptr) {
      // GTEST_SKIP returns from SetUp at once, so the removal below is not reached and the test
      // body does not run.
      GTEST_SKIP() << "needs the test session: bash scripts/with-display.sh ctest …";
    }
    secret_remove(kName);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skipped SetUp, so the variable has to be checked
    // again before touching a keyring.
    if (std::getenv("TOVALUNE_TEST_SESSION") != nullptr) secret_remove(kName);
  }
};

TEST_F(Secrets, SetGetReplaceAndRemoveTwice) {
  EXPECT_EQ(secret_get(kName), std::nullopt);
  secret_set(kName, "rt_first");
  EXPECT_EQ(secret_get(kName), "rt_first");
  // Setting a name twice replaces the value. The é takes two bytes in UTF-8 and has to come back
  // unchanged.
  secret_set(kName, "rt_second \u00e9");
  EXPECT_EQ(secret_get(kName), "rt_second \u00e9");
  secret_remove(kName);
  EXPECT_EQ(secret_get(kName), std::nullopt);
  EXPECT_NO_THROW(secret_remove(kName));
  EXPECT_EQ(secret_get(kName), std::nullopt);
}

TEST_F(Secrets, AnotherNameIsRefusedAndTouchesNothing) {
  secret_set(kName, "kept");
  // The last name begins with the accepted one, so comparing only a prefix would let it through.
  for (const std::string name : {"other", "", "zarvo_refresh_token2"}) {
    const std::string text = "unknown secret: " + name;
    // The unary plus turns the lambdas into plain function pointers; as three closure types they
    // could not share one braced list.
    for (auto call : {+[](const std::string& n) { secret_get(n); },
                      +[](const std::string& n) { secret_set(n, "x"); },
                      +[](const std::string& n) { secret_remove(n); }}) {
      try {
        call(name);
        FAIL() << name;
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), text);
      }
    }
  }
  EXPECT_EQ(secret_get(kName), "kept");
}

TEST_F(Secrets, AValueWithANulIsRefusedAndTheOldOneKept) {
  secret_set(kName, "kept");
  // The explicit length 3 keeps the NUL and the b; without it the string would end at a, and the
  // test would store a valid value.
  EXPECT_THROW(secret_set(kName, std::string("a\0b", 3)), std::runtime_error);
  EXPECT_EQ(secret_get(kName), "kept");
}

TEST_F(Secrets, TheCommandsReplyJson) {
  tovalune::shell::CommandSet commands;
  register_secret_commands(commands);
  const json name = {{"name", kName}};
  const json set = {{"name", kName}, {"value", "rt"}};
  EXPECT_EQ(std::get<json>(commands.call("secret_get", &name)), nullptr);
  EXPECT_EQ(std::get<json>(commands.call("secret_set", &set)), nullptr);
  EXPECT_EQ(std::get<json>(commands.call("secret_get", &name)), "rt");
  EXPECT_EQ(std::get<json>(commands.call("secret_remove", &name)), nullptr);
  EXPECT_EQ(std::get<json>(commands.call("secret_get", &name)), nullptr);
}

}  // namespace

namespace {

// Run by ctest on a bus where no Secret Service can start (tests/data/bus-without-services.conf).
TEST(SecretsWithoutKeyring, EveryCommandFailsWithTheKeyringsTextAndNothingElseIsUsed) {
  if (std::getenv("TOVALUNE_TEST_NO_KEYRING") == nullptr) {
    GTEST_SKIP() << "runs on a bus without a keyring (ctest: secrets_without_keyring)";
  }
  auto expect_keyring_error = [](const std::function<void()>& call) {
    try {
      call();
      FAIL() << "succeeded without a keyring";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      EXPECT_FALSE(text.empty());
      // kName must get past the name check, so the error has to come from the keyring step.
      EXPECT_EQ(text.find("unknown secret"), std::string::npos) << text;
    }
  };
  expect_keyring_error([] { secret_get(kName); });
  expect_keyring_error([] { secret_set(kName, "rt"); });
  expect_keyring_error([] { secret_remove(kName); });
  // The name is still checked first.
  EXPECT_THROW(
      {
        try {
          secret_get("other");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "unknown secret: other");
          // Rethrown so that EXPECT_THROW sees it; the inner catch is there only to compare the
          // text.
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
