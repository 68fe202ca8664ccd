/*
 * Makes and checks the cursors that tell where a learner's synchronisation stands. CursorKey::sign
 * writes generation and sequence in the clear and appends a MAC that also covers the learner's id;
 * CursorKey::open takes the text apart, rebuilds the same message and returns the position only if
 * the MAC fits. The key comes from a private file, so cursors stay valid across restarts as long
 * as that file is kept.
 */
#include "sync/cursor.h"

#include <sodium.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/private_files.h"

namespace tovalune::server::sync {

namespace {

void need_sodium() {
  // sodium_init gives 1 when the library is already running, so calling this repeatedly is fine;
  // only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sync: libsodium did not start");
}

// The key must hold crypto_auth_KEYBYTES bytes, since crypto_auth takes no length for it;
// load_or_create and random both ensure this.
std::string mac_of(const std::string& key, const std::string& message) {
  unsigned char mac[crypto_auth_BYTES];
  crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
              reinterpret_cast<const unsigned char*>(key.data()));
  return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

std::string to_base64url(const std::string& bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::vector<char> out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant));
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  // The encoded length includes a closing NUL, so the buffer can be returned as a C string.
  return out.data();
}

// Accepts only text that decodes completely to exactly the expected number of bytes; trailing
// characters leave `end` short of the text's end and give nullopt.
std::optional<std::string> from_base64url(const std::string& text, size_t expected) {
  std::string out(expected, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size() || len != expected) {
    return std::nullopt;
  }
  return out;
}

// Generation and sequence hold no ".", so the learner's id can come last unescaped.
std::string message_of(const std::string& user_id, const Position& p) {
  return p.generation + "." + std::to_string(p.seq) + "." + user_id;
}

bool is_hex(const std::string& s) {
  return !s.empty() && s.size() <= 64 &&
         s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

CursorKey CursorKey::load_or_create(const std::filesystem::path& file) {
  need_sodium();
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    // Any permission bit for group or others stops the start: mode 0640 leaves 040 after the mask
    // and throws.
    if ((st.st_mode & 077) != 0) {
      throw std::runtime_error("sync: " + file.string() +
                               " may be read by others; make it mode 0600");
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The key is raw bytes, so the size is the only check on its content; an empty file fails it
    // too.
    if (!in || bytes.str().size() != crypto_auth_KEYBYTES) {
      throw std::runtime_error("sync: " + file.string() + " is not a cursor key of " +
                               std::to_string(crypto_auth_KEYBYTES) + " bytes");
    }
    return CursorKey(bytes.str());
  }
  CursorKey key = random();
  write_private_file(file, key.raw_);
  return key;
}

CursorKey CursorKey::random() {
  need_sodium();
  std::string raw(crypto_auth_KEYBYTES, '\0');
  crypto_auth_keygen(reinterpret_cast<unsigned char*>(raw.data()));
  return CursorKey(std::move(raw));
}

// open accepts only lower-case hex generations of 1 to 64 digits, so a cursor signed with another
// kind of generation could not be opened again.
std::string CursorKey::sign(const std::string& user_id, const Position& position) const {
  return position.generation + "." + std::to_string(position.seq) + "." +
         to_base64url(mac_of(raw_, message_of(user_id, position)));
}

std::optional<Position> CursorKey::open(const std::string& user_id,
                                        const std::string& cursor) const {
  // Bounds the work on text from outside. A real cursor is far shorter: a generation of 24 digits,
  // sequence 57 and the 43 characters of the MAC make 24 + 1 + 2 + 1 + 43 = 71.
  if (cursor.size() > 200) return std::nullopt;
  size_t first = cursor.find('.');
  size_t second = first == std::string::npos ? first : cursor.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  Position p;
  p.generation = cursor.substr(0, first);
  std::string seq_text = cursor.substr(first + 1, second - first - 1);
  if (!is_hex(p.generation) || seq_text.empty() ||
      seq_text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Digits alone are not enough: a number too large for p.seq sets `ec` and the cursor is refused.
  auto [end, ec] = std::from_chars(seq_text.data(), seq_text.data() + seq_text.size(), p.seq);
  if (ec != std::errc{} || end != seq_text.data() + seq_text.size()) return std::nullopt;
  auto mac = from_base64url(cursor.substr(second + 1), crypto_auth_BYTES);
  if (!mac) return std::nullopt;
  // The learner's id comes from the caller, not from the cursor, so a cursor signed for one
  // learner fails here for another.
  std::string message = message_of(user_id, p);
  if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(raw_.data())) != 0) {
    return std::nullopt;
  }
  return p;
}

}  // namespace tovalune::server::sync
