/*
 * Keeps learners' documents in one SQL table, with a counter per learner that numbers each
 * accepted version. SyncStore::transaction creates and locks the learner's row, loads its
 * generation and counter into a SyncTransaction, runs the caller's work on it and writes the
 * counter back if it moved. Within the work, a document gets its number from next_seq before
 * put_many stores it, and after reads onward from a number already seen.
 */
#include "store/sync_store.h"

#include <sodium.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace tovalune::server::store {

namespace {

// The constructor and sync_schema_version must agree on this name. Under another name migrate
// would find no recorded step and run the CREATE TABLE statements again, which fail on tables that
// exist.
constexpr const char* kMigrations = "sync_schema_migrations";

const std::vector<std::vector<std::string>>& migrations() {
  // A step's position is its version (the first is 1), so new steps go at the end; inserting one
  // earlier would shift the numbers of steps already recorded.
  static const std::vector<std::vector<std::string>> steps = {
      {
          "CREATE TABLE sync_users (user_id TEXT PRIMARY KEY, generation TEXT NOT NULL, "
          "last_seq BIGINT NOT NULL)",
          "CREATE TABLE sync_documents (user_id TEXT NOT NULL, collection TEXT NOT NULL, "
          "id TEXT NOT NULL, updated_at TEXT NOT NULL, body TEXT NOT NULL, seq BIGINT NOT NULL, "
          "PRIMARY KEY (user_id, collection, id))",
          "CREATE UNIQUE INDEX sync_documents_by_seq ON sync_documents (user_id, seq)",
      },
  };
  return steps;
}

// Gives 12 random bytes as 24 lower-case hex digits, a form without "." that the cursor format
// relies on.
std::string new_generation() {
  if (sodium_init() < 0) throw std::runtime_error("sync: libsodium did not start");
  unsigned char raw[12];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return hex;
}

int64_t to_int(const Value& v) { return v ? std::stoll(*v) : 0; }

// Reads columns by position: find_many and after must both select collection, id, updated_at,
// body, seq in this order.
SyncDocument document_of(const Row& row) {
  return SyncDocument{row[0].value_or(""), row[1].value_or(""), row[2].value_or(""),
                      row[3].value_or(""), to_int(row[4])};
}

}  // namespace

// Rows per statement: far below both engines' limits on parameters (SQLite 32,766,
// PostgreSQL 65,535), and few round trips for a request of 500 documents.
constexpr size_t kRowsPerStatement = 250;

std::vector<SyncDocument> SyncTransaction::find_many(
    const std::vector<std::pair<std::string, std::string>>& keys) {
  // One IN list per collection: both engines then look each id up in the primary key (a
  // chain of ORs over pairs makes SQLite scan the table).
  std::map<std::string, std::vector<std::string>> ids_by_collection;
  for (const auto& [collection, id] : keys) ids_by_collection[collection].push_back(id);
  std::vector<SyncDocument> out;
  for (const auto& [collection, ids] : ids_by_collection) {
    // 600 ids of one collection become statements of 250, 250 and 100 ids, each with two more
    // parameters for the learner and the collection. Without keys no statement runs.
    for (size_t from = 0; from < ids.size(); from += kRowsPerStatement) {
      size_t to = std::min(ids.size(), from + kRowsPerStatement);
      std::string sql =
          "SELECT collection, id, updated_at, body, seq FROM sync_documents "
          "WHERE user_id = ? AND collection = ? AND id IN (";
      std::vector<Value> params{user_id_, collection};
      for (size_t i = from; i < to; ++i) {
        sql += i == from ? "?" : ", ?";
        params.emplace_back(ids[i]);
      }
      sql += ")";
      for (const auto& row : db_.query(sql, params)) out.push_back(document_of(row));
    }
  }
  return out;
}

// Inserts new documents and overwrites stored ones, moving them to their new seq. A full statement
// carries 250 * 6 = 1500 parameters. A pair repeated within one statement makes PostgreSQL refuse
// it, and the unique index on (user_id, seq) refuses a number that another document of the learner
// holds.
void SyncTransaction::put_many(const std::vector<SyncDocument>& documents) {
  for (size_t from = 0; from < documents.size(); from += kRowsPerStatement) {
    size_t to = std::min(documents.size(), from + kRowsPerStatement);
    std::string sql =
        "INSERT INTO sync_documents (user_id, collection, id, updated_at, body, seq) VALUES ";
    std::vector<Value> params;
    for (size_t i = from; i < to; ++i) {
      const auto& d = documents[i];
      sql += i == from ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
      for (const std::string* v : std::initializer_list<const std::string*>{
               &user_id_, &d.collection, &d.id, &d.updated_at, &d.body}) {
        params.emplace_back(*v);
      }
      params.emplace_back(std::to_string(d.seq));
    }
    sql +=
        " ON CONFLICT (user_id, collection, id) DO UPDATE SET updated_at = excluded.updated_at, "
        "body = excluded.body, seq = excluded.seq";
    db_.query(sql, params);
  }
}

// A document has one row, so an update moves it to the end of this order. With documents at 1, 2
// and 3, updating the first puts it at 4: after(1, 2) gives 2 and 3, then after(3, 2) gives 4.
std::vector<SyncDocument> SyncTransaction::after(int64_t seq, size_t limit) {
  auto rows = db_.query(
      "SELECT collection, id, updated_at, body, seq FROM sync_documents "
      "WHERE user_id = ? AND seq > ? ORDER BY seq LIMIT ?",
      {user_id_, std::to_string(seq), std::to_string(limit)});
  std::vector<SyncDocument> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(document_of(row));
  return out;
}

SyncStore::SyncStore(std::unique_ptr<Database> db) : db_(std::move(db)) {
  migrate(*db_, kMigrations, migrations());
}

void SyncStore::transaction(const std::string& user_id,
                            const std::function<void(SyncTransaction&)>& work) {
  db_->transaction([&] {
    SyncTransaction t(*db_, user_id);
    // The row must exist before the UPDATE below can lock it. For a known learner the insert does
    // nothing and the fresh generation is dropped, so the stored one stays.
    db_->query(
        "INSERT INTO sync_users (user_id, generation, last_seq) VALUES (?, ?, 0) "
        "ON CONFLICT (user_id) DO NOTHING",
        {user_id, new_generation()});
    // A write that changes nothing still takes the row's lock until the end (PostgreSQL);
    // SQLite's transactions take the whole file at their start.
    auto rows = db_->query(
        "UPDATE sync_users SET last_seq = last_seq WHERE user_id = ? "
        "RETURNING generation, last_seq",
        {user_id});
    if (rows.empty()) throw DatabaseError("sync: the learner's row is missing");
    // Both values come from the statement that takes the lock, so no other request of this learner
    // can move the counter between reading it and writing it back.
    t.generation_ = rows[0][0].value_or("");
    t.last_seq_ = to_int(rows[0][1]);
    int64_t before = t.last_seq_;
    work(t);
    // next_seq counts only in memory; the new value is stored here, in the same transaction as the
    // documents. If the work throws, this is skipped and the rollback removes the documents too,
    // so their numbers are free again.
    if (t.last_seq_ != before) {
      db_->query("UPDATE sync_users SET last_seq = ? WHERE user_id = ?",
                 {std::to_string(t.last_seq_), user_id});
    }
  });
}

// Deleting the sync_users row is what renews the generation: the learner's next transaction
// inserts a row with a new one and starts again at 0.
void SyncStore::forget(const std::string& user_id) {
  db_->transaction([&] {
    db_->query("DELETE FROM sync_documents WHERE user_id = ?", {user_id});
    db_->query("DELETE FROM sync_users WHERE user_id = ?", {user_id});
  });
}

std::unique_ptr<SyncStore> open_sync_store(const std::string& where) {
  return std::make_unique<SyncStore>(connect(where));
}

int sync_schema_version(Database& db) { return schema_version(db, kMigrations); }

}  // namespace tovalune::server::store
