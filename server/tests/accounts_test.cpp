// The platform's building blocks: its store on both engines, tokens and password hashes.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "accounts/common_passwords.h"
#include "accounts/crypto.h"
#include "accounts_support.h"

namespace tovalune::server::testing {
namespace {

using accounts::Value;

class AccountStore : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    db = open_store(GetParam(), dir, &why);
    if (!db) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  }
  TempDir dir;
  std::unique_ptr<accounts::Database> db;
};

TEST_P(AccountStore, OpensAtTheLatestSchemaAndReopensWithoutRedoingIt) {
  EXPECT_EQ(accounts::schema_version(*db), 3);
  db->query(
      "INSERT INTO instances (id, publishable_key, secret_key_hash, redirect_uris, "
      "created_at) VALUES (?, ?, ?, ?, ?)",
      {"i1", "pk_1", "h", "[]", "1"});
  if (GetParam() == "sqlite") {
    db.reset();
    db = accounts::open_database((dir.path / "accounts.db").string());
    EXPECT_EQ(accounts::schema_version(*db), 3);
    EXPECT_EQ(db->query("PRAGMA journal_mode", {})[0][0], Value("wal"));
  }
  EXPECT_EQ(db->query("SELECT publishable_key FROM instances WHERE id = ?", {"i1"}).size(), 1u);
  EXPECT_TRUE(db->query("SELECT token_hash FROM web_sessions", {}).empty());
  EXPECT_EQ(db->query("SELECT version FROM schema_migrations", {}).size(), 3u);
  EXPECT_TRUE(db->query("SELECT session_id FROM grants", {}).empty());
}

TEST_P(AccountStore, EnforcesForeignKeysAndCascadesDeletes) {
  db->query(
      "INSERT INTO instances (id, publishable_key, secret_key_hash, redirect_uris, "
      "created_at) VALUES ('i1', 'pk_1', 'h', '[]', 1)",
      {});
  EXPECT_THROW(db->query("INSERT INTO users (id, instance_id, email, name, password_hash, "
                         "created_at) VALUES ('u1', 'nope', 'a@b.c', '', 'x', 1)",
                         {}),
               accounts::DatabaseError);
  db->query(
      "INSERT INTO users (id, instance_id, email, name, password_hash, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {"u1", "i1", "a@b.c", "", "x", "1"});
  db->query(
      "INSERT INTO sessions (id, user_id, instance_id, created_at, last_used_at) "
      "VALUES (?, ?, ?, ?, ?)",
      {"s1", "u1", "i1", "1", "1"});
  db->query("DELETE FROM users WHERE id = ?", {"u1"});
  EXPECT_TRUE(db->query("SELECT id FROM sessions", {}).empty());
}

TEST_P(AccountStore, RollsBackAFailedTransactionAndKeepsNullsApart) {
  EXPECT_THROW(db->transaction([&] {
    db->query(
        "INSERT INTO instances (id, publishable_key, secret_key_hash, redirect_uris, "
        "created_at) VALUES ('i1', 'pk_1', 'h', '[]', 1)",
        {});
    db->query(
        "INSERT INTO instances (id, publishable_key, secret_key_hash, redirect_uris, "
        "created_at) VALUES ('i2', 'pk_1', 'h', '[]', 1)",
        {});
  }),
               accounts::DatabaseError);
  EXPECT_TRUE(db->query("SELECT id FROM instances", {}).empty());
  db->query(
      "INSERT INTO sign_in_failures (subject, failures, last_at, blocked_until) "
      "VALUES (?, ?, ?, ?)",
      {"it's a 'quoted' ? text", "2", "3", "4"});
  auto rows = db->query("SELECT subject, failures + 1 FROM sign_in_failures WHERE subject = ?",
                        {"it's a 'quoted' ? text"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], Value("3"));
  auto nulls = db->query("SELECT NULL, ''", {});
  EXPECT_EQ(nulls[0][0], std::nullopt);
  EXPECT_EQ(nulls[0][1], Value(""));
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountStore, ::testing::Values("sqlite", "postgresql"));

TEST(AccountTokens, HashesAVerifierAsPkceS256Does) {
  // A verifier and its S256 challenge, as `openssl dgst -sha256 -binary | basenc --base64url` gives
  // it.
  EXPECT_EQ(accounts::token_hash("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWjWXGIAm"),
            "xJr2XTBNrOMJssi-dttZI-z5mmdGO7_fX9LhknErTLY");
  EXPECT_EQ(accounts::random_secret().size(), 43u);
  EXPECT_NE(accounts::random_secret(), accounts::random_secret());
}

TEST(AccountTokens, SignsAndRefusesAlteredOrForeignTokens) {
  TempDir dir;
  auto key = accounts::SigningKey::load_or_create(dir.path / "k.pem");
  auto other = accounts::SigningKey::load_or_create(dir.path / "other.pem");
  std::string jwt = key.sign_jwt({{"sub", "u1"}, {"exp", 5}});
  auto claims = key.verified_claims(jwt);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "u1");

  std::string payload = jwt.substr(jwt.find('.') + 1, jwt.rfind('.') - jwt.find('.') - 1);
  std::string forged = jwt.substr(0, jwt.find('.') + 1) +
                       accounts::base64url(R"({"sub":"u2","exp":5})") + jwt.substr(jwt.rfind('.'));
  std::string none = accounts::base64url(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".";
  std::string flipped = jwt;
  flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';
  for (const auto& bad : {forged, none, flipped, std::string("a.b"), jwt + ".x"}) {
    EXPECT_FALSE(key.verified_claims(bad)) << bad;
  }
  EXPECT_FALSE(other.verified_claims(jwt));

  // The key survives a restart, and its file is for its owner only.
  auto again = accounts::SigningKey::load_or_create(dir.path / "k.pem");
  EXPECT_TRUE(again.verified_claims(jwt));
  auto mode = std::filesystem::status(dir.path / "k.pem").permissions();
  EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  std::filesystem::permissions(dir.path / "k.pem", std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_THROW(accounts::SigningKey::load_or_create(dir.path / "k.pem"), std::runtime_error);

  auto jwks = key.jwks();
  ASSERT_EQ(jwks["keys"].size(), 1u);
  EXPECT_EQ(jwks["keys"][0]["kty"], "OKP");
  EXPECT_EQ(jwks["keys"][0]["crv"], "Ed25519");
  EXPECT_EQ(jwks["keys"][0]["x"].get<std::string>().size(), 43u);
}

TEST(AccountPasswords, HashesWithArgon2idAndChecks) {
  std::string hash = accounts::hash_password("a long enough secret");
  EXPECT_TRUE(hash.starts_with("$argon2id$"));
  EXPECT_TRUE(accounts::password_matches(hash, "a long enough secret"));
  EXPECT_FALSE(accounts::password_matches(hash, "a long enough secreT"));
  EXPECT_NE(hash, accounts::hash_password("a long enough secret"));  // salted
  EXPECT_TRUE(accounts::is_common_password("Password123"));
  EXPECT_FALSE(accounts::is_common_password("violet harbor lantern"));
}

}  // namespace
}  // namespace tovalune::server::testing
