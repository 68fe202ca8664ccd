#include "accounts/database.h"

#include <vector>

namespace tovalune::server::accounts {

namespace {

// Each step runs once, in order, inside a transaction; a step is never edited after it
// has shipped, a change is a new step.
const std::vector<std::vector<std::string>>& migrations() {
  static const std::vector<std::vector<std::string>> steps = {
      {
          "CREATE TABLE instances (id TEXT PRIMARY KEY, publishable_key TEXT NOT NULL UNIQUE, "
          "secret_key_hash TEXT NOT NULL, redirect_uris TEXT NOT NULL, "
          "created_at BIGINT NOT NULL)",
          "CREATE TABLE users (id TEXT PRIMARY KEY, "
          "instance_id TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE, "
          "email TEXT NOT NULL, name TEXT NOT NULL, password_hash TEXT NOT NULL, "
          "created_at BIGINT NOT NULL, UNIQUE (instance_id, email))",
          "CREATE TABLE sessions (id TEXT PRIMARY KEY, "
          "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
          "instance_id TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE, "
          "created_at BIGINT NOT NULL, last_used_at BIGINT NOT NULL, revoked_at BIGINT)",
          "CREATE INDEX sessions_by_user ON sessions (user_id)",
          "CREATE TABLE refresh_tokens (token_hash TEXT PRIMARY KEY, "
          "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
          "created_at BIGINT NOT NULL, spent_at BIGINT)",
          "CREATE INDEX refresh_tokens_by_session ON refresh_tokens (session_id)",
          // Authorisation codes (bound to a PKCE challenge and a redirect URI) and one-time
          // tokens (no challenge) share one table: both are single use and short lived.
          "CREATE TABLE grants (code_hash TEXT PRIMARY KEY, "
          "instance_id TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE, "
          "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
          "challenge TEXT, redirect_uri TEXT, expires_at BIGINT NOT NULL, used_at BIGINT)",
          // The sign-in site's own cookie sessions.
          "CREATE TABLE site_sessions (token_hash TEXT PRIMARY KEY, "
          "instance_id TEXT NOT NULL REFERENCES instances(id) ON DELETE CASCADE, "
          "user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, "
          "expires_at BIGINT NOT NULL)",
          "CREATE TABLE sign_in_failures (subject TEXT PRIMARY KEY, failures BIGINT NOT NULL, "
          "last_at BIGINT NOT NULL, blocked_until BIGINT NOT NULL)",
      },
      {
          // Cookie sessions of the web page variant of the app, each on a platform session.
          "CREATE TABLE web_sessions (token_hash TEXT PRIMARY KEY, "
          "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, "
          "expires_at BIGINT NOT NULL)",
      },
      {
          // The session a code was exchanged for, ended when the code comes back.
          "ALTER TABLE grants ADD COLUMN session_id TEXT",
      },
  };
  return steps;
}

// Kept under its first name: stores made before sync had their own schema record it there.
constexpr const char* kMigrations = "schema_migrations";

}  // namespace

std::unique_ptr<Database> open_database(const std::string& where) {
  auto db = store::connect(where);
  store::migrate(*db, kMigrations, migrations());
  return db;
}

int schema_version(Database& db) { return store::schema_version(db, kMigrations); }

}  // namespace tovalune::server::accounts
