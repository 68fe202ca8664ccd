// Db: the process-wide state of the SQLite bridge, one optional open connection behind a lock.
// It decides where database files live, moves the anonymous database to an account's name,
// and runs the front end's SQL. No GTK types: JSON in, JSON out, ndb::Error for every failure.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ndb/connection.h"
#include "ndb/poison_lock.h"

namespace tovalune::ndb {

// Gives the per-user configuration directory; throws Error with its own text when there is none.
using ConfigDir = std::function<std::filesystem::path()>;

// A non-empty string of ASCII letters, digits, "_" and "-".
bool is_database_name(std::string_view name);

class Db {
 public:
  explicit Db(ConfigDir config_dir);
  ~Db();

  // The file of a database: the directory is created first, then the name is checked.
  std::filesystem::path path_for(const std::string& name) const;

  // Opens `name` and makes it the open database, closing the previous one. A failed open keeps
  // the previous connection.
  void open(const std::string& name);

  // Moves database `from` (and its -wal and -shm files) to `to` when `to` has no file and `from`
  // has one; true when the main file was moved. Moving closes whatever connection is open.
  bool adopt(const std::string& from, const std::string& to);

  nlohmann::json all(const std::string& sql, const nlohmann::json& params);

  // With no parameters, `sql` may hold several statements; with parameters, exactly one that
  // returns no row.
  void run(const std::string& sql, const nlohmann::json& params);

  void close();

  bool is_open();

 private:
  template <class F>
  auto with_connection(F&& f);

  ConfigDir config_dir_;
  PoisonLock lock_;
  std::unique_ptr<Connection> conn_;
};

}  // namespace tovalune::ndb
