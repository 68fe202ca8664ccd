#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovalune::server::store {

// A value of a statement's parameter or a result column: SQL NULL or its text.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The server's storage: one set of statements with "?" parameters that runs on SQLite
// and on PostgreSQL. Every value travels as text; both engines convert it to the column's
// type.
class Database {
 public:
  virtual ~Database() = default;
  // Runs one statement and gives its rows (those of RETURNING for writes).
  virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // Runs the function inside one transaction; a throw rolls it back.
  void transaction(const std::function<void()>& work);
  virtual std::string engine() const = 0;  // "sqlite" or "postgresql"

 protected:
  // The statement that opens a transaction on this engine.
  virtual const char* begin_statement() const = 0;
  // One connection, one statement (or transaction) at a time; a transaction's own statements
  // take it again on the same thread.
  std::recursive_mutex mutex_;
  // Between a transaction's BEGIN and its end: a statement then belongs to the transaction and
  // may never be sent again on another connection.
  bool in_transaction_ = false;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL through libpq; anything else is
// the path of a SQLite file (created 0600, write-ahead log, foreign keys on).
std::unique_ptr<Database> connect(const std::string& where);

// Runs the steps not yet recorded in `table`, each once, in order, in a transaction of its
// own. A step is never edited after it has shipped; a change is a new step.
void migrate(Database& db, const std::string& table,
             const std::vector<std::vector<std::string>>& steps);

// The last step recorded in `table`, 0 before any.
int schema_version(Database& db, const std::string& table);

}  // namespace tovalune::server::store
