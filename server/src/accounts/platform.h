#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/crypto.h"
#include "accounts/database.h"
#include "accounts/message.h"

namespace tovalune::server::accounts {

// Lifetimes and limits of the platform.
inline constexpr int64_t kAccessTokenSeconds = 15 * 60;
inline constexpr int64_t kCodeSeconds = 60;
inline constexpr int64_t kSessionLifetimeHours = 30 * 24;
inline constexpr int64_t kSessionIdleMinutes = 14 * 24 * 60;
inline constexpr int64_t kSiteSessionSeconds = 12 * 60 * 60;
inline constexpr size_t kMinPasswordChars = 10;
inline constexpr size_t kMaxPasswordChars = 128;
// Failed sign-ins: after this many in a row an account (or, with the larger number, an
// address) waits, 30 s at first and twice as long after each further failure, 15 min at most.
inline constexpr int kAccountFailuresBeforeDelay = 5;
inline constexpr int kAddressFailuresBeforeDelay = 20;
// New accounts cost a password hash each: an address that makes this many waits likewise.
inline constexpr int kAddressSignUpsBeforeDelay = 10;
inline constexpr int64_t kFirstDelaySeconds = 30;
inline constexpr int64_t kMaxDelaySeconds = 15 * 60;

// The desktop app's redirect URIs, registered for a new instance unless others are given.
inline const std::vector<std::string> kDesktopRedirectUris = {"tovalune://auth",
                                                              "http://127.0.0.1:47823/auth"};

// Throws std::invalid_argument, saying why, unless `uri` may be registered as a redirect URI:
// an https address, an http one on this machine (127.0.0.1, [::1], localhost), or an app's own
// scheme ("tovalune://auth"); no fragment, no user name, nothing a page policy or header would
// read as its own syntax (white space, quotes, ';', ',').
void check_redirect_uri(const std::string& uri);

struct PlatformOptions {
  std::string base_url;              // the site's public origin, e.g. "http://127.0.0.1:8787"
  std::function<int64_t()> now_ms;   // defaults to the system clock
  bool secure_cookies = true;        // off only when serving on loopback
  std::string site_publishable_key;  // the instance behind "/auth/..." (web page mode)
  // Removes what other stores keep of a user (the learner's synced documents); called before the
  // user is deleted, so that a failure here leaves the account to be deleted again.
  std::function<void(const std::string& user_id)> forget_user;
};

// A caller whose access token checked out.
struct Caller {
  std::string user_id;
  std::string email;
  std::string name;
  std::string session_id;
  std::string instance_id;
};

struct NewInstance {
  std::string id;
  std::string publishable_key;
  std::string secret_key;  // shown once; only its hash is stored
};

// The account platform: instances, the sign-in site, PKCE codes, sessions with rotating
// refresh tokens, Ed25519 access tokens and users. Thread-safe.
class Platform {
 public:
  Platform(std::unique_ptr<Database> db, SigningKey key, PlatformOptions options);
  ~Platform();

  // Whether a request path belongs to the platform (its site, API, keys, web page mode).
  static bool owns(std::string_view path);
  Response handle(const Request& req);

  // The caller of an access token: signature, expiry, audience (a publishable key of this
  // platform, or exactly `audience` when given), live session and user. Throws DatabaseError
  // when the store can not be read: a token that may be good is not called bad.
  std::optional<Caller> verify_access_token(std::string_view token,
                                            std::string_view audience = "") const;

  // Throws std::invalid_argument for a redirect URI check_redirect_uri refuses, or for none.
  NewInstance create_instance(const std::vector<std::string>& redirect_uris = kDesktopRedirectUris);
  // Names the instance behind "/auth/..." (as the option does); call before serving.
  void set_site_instance(const std::string& publishable_key);
  // The sign-in site of an instance (what discovery answers).
  std::string site_url(const std::string& instance_id) const;

  Database& database();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovalune::server::accounts
