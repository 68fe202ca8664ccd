#pragma once
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tovalune::server::accounts {

// base64url without padding (libsodium); decoding gives nullopt on malformed text.
std::string base64url(std::string_view bytes);
std::optional<std::string> from_base64url(std::string_view text);

// n random bytes from the system's generator, as base64url (n = 32: a 256-bit token).
std::string random_secret(size_t n = 32);
// A random identifier with a readable prefix ("usr_", "ses_", ...).
std::string random_id(std::string_view prefix);

// SHA-256 of the text, as base64url: what is stored in place of codes and tokens.
std::string token_hash(std::string_view token);

// argon2id (libsodium): the cost is stated here and in the README.
inline constexpr unsigned long long kPasswordOpsLimit = 2;             // passes
inline constexpr size_t kPasswordMemLimit = size_t(64) * 1024 * 1024;  // 64 MiB
std::string hash_password(std::string_view password);
bool password_matches(const std::string& stored_hash, std::string_view password);

// The Ed25519 key that signs access tokens. Loaded from a PEM file that only its owner may
// read (mode 0600), or made there when the file does not exist.
class SigningKey {
 public:
  static SigningKey load_or_create(const std::filesystem::path& pem_file);
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  const std::string& key_id() const { return kid_; }
  // A compact JWT (header {alg: EdDSA, typ: JWT, kid}) of the claims.
  std::string sign_jwt(const nlohmann::json& claims) const;
  // The claims of a JWT whose header and signature check out with this key; nullopt
  // otherwise. Claims (exp, aud, ...) are the caller's to check.
  std::optional<nlohmann::json> verified_claims(std::string_view jwt) const;
  // The public key as a JSON Web Key Set.
  nlohmann::json jwks() const;

 private:
  struct Impl;
  explicit SigningKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string kid_;
};

}  // namespace tovalune::server::accounts
