/*
 * Runs SQL on one SQLite handle in three ways: all() collects rows, run() refuses them and
 * run_batch() walks through several statements. The first two share a least-recently-used
 * statement cache and bind JSON parameters by position; batch statements are prepared, stepped and
 * finalized outside the cache. A failed prepare, bind or step becomes an Error with the
 * connection's message.
 */
#include "ndb/connection.h"

#include <memory>
#include <string_view>

#include "ndb/convert.h"
#include "ndb/error.h"

namespace tovalune::ndb {

namespace {

// Resets the statement on every way out, so a failed step never leaves it busy.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() { sqlite3_reset(stmt); }
};

[[noreturn]] void wrong_count(std::size_t given, int needed) {
  throw Error("Wrong number of parameters passed to query. Got " + std::to_string(given) +
              ", needed " + std::to_string(needed));
}

}  // namespace

Connection::Connection(const std::filesystem::path& file) {
  // NOMUTEX leaves serializing to the caller: one connection must not be used by two threads at
  // once. Db does this by calling it under its lock.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and that handle owns the
    // message, so the text is copied before the close. The close has to happen here because a
    // constructor that throws gets no destructor call.
    std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(text);
  }
  sqlite3_busy_timeout(db_, 5000);
}

Connection::~Connection() {
  // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
  // ones.
  for (auto& entry : lru_) sqlite3_finalize(entry.second);
  sqlite3_close(db_);
}

void Connection::fail() { throw Error(sqlite3_errmsg(db_)); }

sqlite3_stmt* Connection::statement(const std::string& sql) {
  if (auto hit = index_.find(sql); hit != index_.end()) {
    // Splicing moves the list node without invalidating iterators, so the one stored in index_
    // stays right.
    lru_.splice(lru_.begin(), lru_, hit->second);
    sqlite3_reset(hit->second->second);
    sqlite3_clear_bindings(hit->second->second);
    return hit->second->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    fail();
  }
  // Text without a statement (blank, a comment) prepares to nothing and is not cached.
  if (stmt == nullptr) return nullptr;
  lru_.emplace_front(sql, stmt);
  index_[sql] = lru_.begin();
  // The 17th distinct text evicts the entry at the back, never the one just added at the front.
  // The index entry is erased before pop_back() because its key is read from that node.
  if (lru_.size() > kCacheSize) {
    sqlite3_finalize(lru_.back().second);
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return stmt;
}

void Connection::bind_all(sqlite3_stmt* stmt, const nlohmann::json& params) {
  int needed = sqlite3_bind_parameter_count(stmt);
  // A JSON null has size 0 and so passes as "no parameters".
  if (params.size() != static_cast<std::size_t>(needed)) wrong_count(params.size(), needed);
  for (int i = 0; i < needed; ++i) {
    if (bind_value(stmt, i + 1, params[static_cast<std::size_t>(i)]) != SQLITE_OK) fail();
  }
}

nlohmann::json Connection::all(const std::string& sql, const nlohmann::json& params) {
  nlohmann::json rows = nlohmann::json::array();
  sqlite3_stmt* stmt = statement(sql);
  if (stmt == nullptr) {
    if (!params.empty()) wrong_count(params.size(), 0);
    return rows;
  }
  ResetOnExit reset{stmt};
  bind_all(stmt, params);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      rows.push_back(row_object(stmt));
    } else if (rc == SQLITE_DONE) {
      return rows;
    } else {
      fail();
    }
  }
}

void Connection::run(const std::string& sql, const nlohmann::json& params) {
  sqlite3_stmt* stmt = statement(sql);
  if (stmt == nullptr) wrong_count(params.size(), 0);
  ResetOnExit reset{stmt};
  bind_all(stmt, params);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) throw Error("Execute returned results - did you mean to call query?");
  if (rc != SQLITE_DONE) fail();
}

void Connection::run_batch(const std::string& sql) {
  std::string_view rest(sql);
  while (!rest.empty()) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &stmt, &tail) !=
        SQLITE_OK) {
      fail();
    }
    // The tail points just past the statement that was prepared: for "BEGIN;COMMIT" the first pass
    // uses 6 characters and leaves "COMMIT".
    const auto used = static_cast<std::size_t>(tail - rest.data());
    // SQLite reads no further than a NUL: nothing prepared and nothing used means the text ends.
    if (stmt == nullptr && used == 0) break;
    rest.remove_prefix(used);
    if (stmt == nullptr) continue;  // blank text or a comment between statements
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(stmt, sqlite3_finalize);
    // No parameters come with a batch: a placeholder would silently bind NULL.
    if (int needed = sqlite3_bind_parameter_count(stmt); needed != 0) wrong_count(0, needed);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
  }
}

}  // namespace tovalune::ndb
