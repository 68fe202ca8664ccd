#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovalune::server::accounts {

// A value of a statement's parameter or a result column: SQL NULL or its text.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The platform's storage: one set of statements with "?" parameters that runs on SQLite
// and on PostgreSQL. Every value travels as text; both engines convert it to the column's
// type.
class Database {
 public:
  virtual ~Database() = default;
  // Runs one statement and gives its rows (those of RETURNING for writes).
  virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // Runs the function inside one transaction; a throw rolls it back.
  virtual void transaction(const std::function<void()>& work) = 0;
  virtual std::string engine() const = 0;  // "sqlite" or "postgresql"
};

// "postgresql://..." or "postgres://..." opens PostgreSQL through libpq; anything else is
// the path of a SQLite file (write-ahead log, foreign keys on). Brings the schema up to
// date before giving the database.
std::unique_ptr<Database> open_database(const std::string& where);

// The schema's version after open_database().
int schema_version(Database& db);

}  // namespace tovalune::server::accounts
