#pragma once
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/sync_store.h"
#include "sync/cursor.h"

namespace tovalune::server::sync {

inline constexpr size_t kMaxChanges = 500;                   // per request, either way
inline constexpr size_t kMaxRequestBytes = 2 * 1024 * 1024;  // the whole body
inline constexpr size_t kMaxDocumentBytes = 256 * 1024;      // one change's doc, as JSON
// An answer stops early past this many bytes of documents (with `more`), so 500 large
// documents never make one answer of a hundred megabytes.
inline constexpr size_t kAnswerSoftBytes = 4 * 1024 * 1024;

// The synchronised collections; changes naming others are skipped.
bool is_synchronised(const std::string& collection);

// A version of a document: its time and fields.
struct Version {
  std::string updated_at;
  nlohmann::json doc;
  bool operator==(const Version&) const = default;
};

// What the server keeps when a client sends `incoming` and it holds `stored` (none: the
// first version): the version to store, or nullopt to keep the stored one. The client's
// own rule: progress keeps the side with more stars, the profile merges field by field with
// its lists united (a later time is taken even when the content is the same), anything else
// takes the later time; equal times keep what is stored.
std::optional<Version> resolve(const std::string& collection, const std::optional<Version>& stored,
                               const Version& incoming);

// The error of a sync the database could not take (answered 503, to be sent again later).
inline constexpr const char* kStoreUnavailable =
    "sync: the store is not available; nothing was taken, try again";

// An answer: the HTTP status and its JSON body ({cursor, changes, more} or {error}).
struct Outcome {
  int status = 200;
  nlohmann::json body;
};

// POST /v1/sync and the removal of a learner's data, for a learner whose access token has
// been checked. Thread-safe (the store serialises the transactions).
class SyncService {
 public:
  SyncService(std::unique_ptr<store::SyncStore> store, CursorKey key);

  // Takes the request {cursor, changes} in one transaction and answers the learner's
  // documents accepted after the cursor, the request's own accepted changes included.
  Outcome sync(const std::string& user_id, const nlohmann::json& request);
  // Removes all of the learner's synchronised data; again is no error. Throws on a store
  // failure.
  void forget(const std::string& user_id);

 private:
  std::unique_ptr<store::SyncStore> store_;
  CursorKey key_;
};

}  // namespace tovalune::server::sync
