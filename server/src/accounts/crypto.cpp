/*
 * Wraps libsodium for encoding, random values and password hashes, and OpenSSL for the Ed25519 key
 * that signs tokens. A SigningKey comes from load_or_create, which reads or makes the PEM file,
 * extracts the public half and derives the key id from it. sign_jwt puts that id in each header
 * and verified_claims accepts no other, so replacing the PEM file invalidates the tokens signed
 * before.
 */
#include "accounts/crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/digest.h"

namespace tovalune::server::accounts {

namespace {

// The static is set once, even with several threads calling. sodium_init gives 1 when the library
// was already started, hence the test for >= 0; after a failure each later call throws as well.
void init_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("accounts: libsodium could not start");
}

std::string raw_sha256(std::string_view bytes) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

}  // namespace

std::string base64url(std::string_view bytes) {
  init_sodium();
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length libsodium reports includes a closing NUL: 32 bytes need 43 characters and a buffer
  // of 44. The resize below cuts the NUL off.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.find('\0'));
  return out;
}

std::optional<std::string> from_base64url(std::string_view text) {
  init_sodium();
  // Four characters hold three bytes, so this is always room enough: 43 characters get 35 bytes of
  // space and decode to 32.
  std::string out(text.size() * 3 / 4 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success. Comparing that pointer with the end of the text is what refuses "abcd!" instead of
  // decoding its first four characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string random_secret(size_t n) {
  init_sodium();
  std::string bytes(n, '\0');
  randombytes_buf(bytes.data(), n);
  return base64url(bytes);
}

std::string random_id(std::string_view prefix) { return std::string(prefix) + random_secret(16); }

std::string token_hash(std::string_view token) { return base64url(raw_sha256(token)); }

// The result carries its own random salt and cost settings, so hashing a password twice gives
// different strings and only password_matches can compare them. Changing the limits affects new
// hashes; stored ones still verify with the settings they were made with.
std::string hash_password(std::string_view password) {
  init_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kPasswordOpsLimit,
                            kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("accounts: out of memory while hashing a password");
  }
  return out;
}

bool password_matches(const std::string& stored_hash, std::string_view password) {
  init_sodium();
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

// Owns the OpenSSL key. Since load_or_create holds it in a unique_ptr from the start, each throw
// there frees the key too; EVP_PKEY_free accepts null.
struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
  std::string public_raw;
  ~Impl() { EVP_PKEY_free(key); }
};

// public_raw must be filled in before this runs, as the id is the first 16 characters of its hash.
// The same key thus has the same id after a restart.
SigningKey::SigningKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  kid_ = base64url(raw_sha256(impl_->public_raw)).substr(0, 16);
}
// Defaulted here and not in the header, because the unique_ptr can destroy an Impl only where that
// type is complete.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::load_or_create(const std::filesystem::path& pem_file) {
  auto impl = std::make_unique<Impl>();
  struct stat st {};
  if (::stat(pem_file.c_str(), &st) == 0) {
    // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600
    // leaves 0.
    if ((st.st_mode & 077) != 0) {
      throw std::runtime_error("accounts: " + pem_file.string() +
                               " may be read by others; make it mode 0600");
    }
    FILE* f = std::fopen(pem_file.c_str(), "r");
    if (f == nullptr) throw std::runtime_error("accounts: can not read " + pem_file.string());
    impl->key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (impl->key == nullptr || EVP_PKEY_id(impl->key) != EVP_PKEY_ED25519) {
      throw std::runtime_error("accounts: " + pem_file.string() + " is not an Ed25519 key");
    }
  } else {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &impl->key) <= 0) {
      EVP_PKEY_CTX_free(ctx);
      throw std::runtime_error("accounts: could not make a signing key");
    }
    EVP_PKEY_CTX_free(ctx);
    std::filesystem::create_directories(pem_file.parent_path());
    // Written under another name and renamed when complete, so a crash halfway never leaves a
    // partial key under the real name.
    std::string temp = pem_file.string() + ".new";
    // With this mask a new file gets mode 0600, which the check above demands at the next start.
    // The old mask is put back right after the open.
    mode_t old = ::umask(077);
    FILE* f = std::fopen(temp.c_str(), "w");
    ::umask(old);
    if (f == nullptr) throw std::runtime_error("accounts: can not write " + temp);
    bool ok = PEM_write_PrivateKey(f, impl->key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // its own failure counts too, as buffered data may only reach the disk then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("accounts: can not write " + temp);
    std::filesystem::rename(temp, pem_file);
  }
  size_t len = 32;
  impl->public_raw.assign(len, '\0');
  if (EVP_PKEY_get_raw_public_key(
          impl->key, reinterpret_cast<unsigned char*>(impl->public_raw.data()), &len) != 1) {
    throw std::runtime_error("accounts: can not read the public key");
  }
  impl->public_raw.resize(len);
  return SigningKey(std::move(impl));
}

std::string SigningKey::sign_jwt(const nlohmann::json& claims) const {
  nlohmann::json header = {{"alg", "EdDSA"}, {"typ", "JWT"}, {"kid", kid_}};
  std::string input = base64url(header.dump()) + "." + base64url(claims.dump());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig(64, '\0');
  size_t sig_len = sig.size();
  // The digest argument stays null because Ed25519 hashes internally, and it signs in one call,
  // without separate updates.
  bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, impl_->key) == 1 &&
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &sig_len,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("accounts: signing failed");
  sig.resize(sig_len);
  return input + "." + base64url(sig);
}

std::optional<nlohmann::json> SigningKey::verified_claims(std::string_view jwt) const {
  // Exactly two dots are required: in "a.b.c" they are at 1 and 3, giving the parts "a", "b" and
  // "c".
  size_t first = jwt.find('.');
  size_t second = first == std::string_view::npos ? first : jwt.find('.', first + 1);
  if (second == std::string_view::npos || jwt.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  auto header_text = from_base64url(jwt.substr(0, first));
  auto claims_text = from_base64url(jwt.substr(first + 1, second - first - 1));
  auto sig = from_base64url(jwt.substr(second + 1));
  if (!header_text || !claims_text || !sig || sig->size() != 64) return std::nullopt;
  // With false as the last argument a parse error gives a discarded value instead of an exception,
  // and is_object() then refuses it.
  auto header = nlohmann::json::parse(*header_text, nullptr, false);
  // Only our own algorithm: a token that names another (or "none") is refused outright.
  if (!header.is_object() || header.value("alg", "") != "EdDSA" || header.value("kid", "") != kid_)
    return std::nullopt;
  // The signature covers the encoded text as received; JSON written out again could differ in its
  // bytes. The claims are parsed only once it has been verified.
  std::string_view input = jwt.substr(0, second);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok =
      ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, impl_->key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::nullopt;
  auto claims = nlohmann::json::parse(*claims_text, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

nlohmann::json SigningKey::jwks() const {
  return {{"keys",
           {{{"kty", "OKP"},
             {"crv", "Ed25519"},
             {"x", base64url(impl_->public_raw)},
             {"kid", kid_},
             {"alg", "EdDSA"},
             {"use", "sig"}}}}};
}

}  // namespace tovalune::server::accounts
