#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovalune::server::sync {

// Where a learner's client stands in the learner's sequence of accepted changes.
struct Position {
  std::string generation;
  int64_t seq = 0;
};

// Signs and checks the cursors the server hands out, so that a client can only ever send
// back one it was given for the same learner: "<generation>.<seq>.<MAC>", the MAC
// (libsodium's crypto_auth, HMAC-SHA-512-256) covering the learner's id too.
class CursorKey {
 public:
  // Reads the key, or makes one (mode 0600) when the file is missing; refuses a file others
  // may read or one of the wrong size.
  static CursorKey load_or_create(const std::filesystem::path& file);
  // A fresh key held in memory only.
  static CursorKey random();

  std::string sign(const std::string& user_id, const Position& position) const;
  // The position of a cursor signed for this learner, or nullopt for anything else.
  std::optional<Position> open(const std::string& user_id, const std::string& cursor) const;

 private:
  explicit CursorKey(std::string raw) : raw_(std::move(raw)) {}
  std::string raw_;
};

}  // namespace tovalune::server::sync
