#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"

namespace tovalune::server::store {

// The latest version of one of a learner's documents.
struct SyncDocument {
  std::string collection;
  std::string id;
  std::string updated_at;  // the document's time, compared as text
  std::string body;        // the document's fields as JSON
  int64_t seq = 0;         // when it was last accepted, in the learner's own order
};

// One learner's synchronised documents inside one transaction. The learner's row is locked
// for the whole transaction, so requests of one learner run one after another (on every
// machine sharing a PostgreSQL database) and sequence numbers become visible in order.
class SyncTransaction {
 public:
  // Random per learner, renewed when the learner's data is removed: a cursor of an older
  // generation names sequence numbers that no longer exist.
  const std::string& generation() const { return generation_; }
  int64_t last_seq() const { return last_seq_; }

  // The stored versions of those of the (collection, id) pairs that exist, in any order.
  std::vector<SyncDocument> find_many(const std::vector<std::pair<std::string, std::string>>& keys);
  // The learner's next sequence number, for a document about to be stored.
  int64_t next_seq() { return ++last_seq_; }
  // Stores the documents, each under its own `seq`; one (collection, id) at most once.
  void put_many(const std::vector<SyncDocument>& documents);
  // Up to `limit` documents accepted after `seq`, oldest first.
  std::vector<SyncDocument> after(int64_t seq, size_t limit);

 private:
  friend class SyncStore;
  SyncTransaction(Database& db, std::string user_id) : db_(db), user_id_(std::move(user_id)) {}
  Database& db_;
  std::string user_id_;
  std::string generation_;
  int64_t last_seq_ = 0;
};

// Learners' synchronised documents on SQLite or PostgreSQL, one schema for both.
class SyncStore {
 public:
  // Brings the schema up to date.
  explicit SyncStore(std::unique_ptr<Database> db);

  // Runs the work in one transaction for the learner; a throw rolls all of it back.
  void transaction(const std::string& user_id, const std::function<void(SyncTransaction&)>& work);
  // Removes every document and the sequence of the learner; nothing to remove is no error.
  void forget(const std::string& user_id);

  Database& database() { return *db_; }

 private:
  std::unique_ptr<Database> db_;
};

// Opens the store: a SQLite file path, or a "postgresql://..." URL.
std::unique_ptr<SyncStore> open_sync_store(const std::string& where);

// The sync schema's version.
int sync_schema_version(Database& db);

}  // namespace tovalune::server::store
