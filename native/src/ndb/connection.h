// One open SQLite connection with its cache of prepared statements (16, keyed by SQL text).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <list>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace tovalune::ndb {

class Connection {
 public:
  static constexpr std::size_t kCacheSize = 16;

  // Opens read-write, creating the file, with URI names and no SQLite mutex; busy time-out 5 s.
  // Throws Error with SQLite's text on failure.
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with its parameters and gives every row.
  nlohmann::json all(const std::string& sql, const nlohmann::json& params);

  // Runs one statement that must not return a row.
  void run(const std::string& sql, const nlohmann::json& params);

  // Runs every statement of `sql` in turn, each stepped once; stops at the first error.
  void run_batch(const std::string& sql);

  std::size_t cached_statements() const { return lru_.size(); }

 private:
  // The cached statement for `sql` (prepared on a miss), reset and with bindings cleared.
  sqlite3_stmt* statement(const std::string& sql);
  void bind_all(sqlite3_stmt* stmt, const nlohmann::json& params);
  [[noreturn]] void fail();

  sqlite3* db_ = nullptr;
  // Most recently used first.
  std::list<std::pair<std::string, sqlite3_stmt*>> lru_;
  std::unordered_map<std::string, decltype(lru_)::iterator> index_;
};

}  // namespace tovalune::ndb
