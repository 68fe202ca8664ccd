#include "store/database.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <utility>

namespace tovalune::server::store {

namespace {

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DatabaseError("database: can not open " + path + ": " + why);
    }
    // It holds password hashes and learners' data: only the server's user may read it (and
    // its WAL files, which SQLite makes with the same mode).
    std::error_code ignored;
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ignored);
    sqlite3_busy_timeout(db_, 5000);
    query("PRAGMA journal_mode=WAL", {});
    query("PRAGMA foreign_keys=ON", {});
    query("PRAGMA synchronous=NORMAL", {});
  }
  ~SqliteDatabase() override { sqlite3_close(db_); }

  std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw DatabaseError(std::string("database: ") + sqlite3_errmsg(db_));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    for (size_t i = 0; i < params.size(); ++i) {
      int rc = params[i] ? sqlite3_bind_text(stmt, int(i + 1), params[i]->data(),
                                             int(params[i]->size()), SQLITE_TRANSIENT)
                         : sqlite3_bind_null(stmt, int(i + 1));
      if (rc != SQLITE_OK) throw DatabaseError(std::string("database: ") + sqlite3_errmsg(db_));
    }
    std::vector<Row> rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw DatabaseError(std::string("database: ") + sqlite3_errmsg(db_));
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back(std::nullopt);
        } else {
          auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          row.emplace_back(std::string(text, size_t(sqlite3_column_bytes(stmt, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  const char* begin_statement() const override { return "BEGIN IMMEDIATE"; }

  std::string engine() const override { return "sqlite"; }

 private:
  sqlite3* db_ = nullptr;
};

// The first line of libpq's message: the reason, without its hints.
std::string first_line(const char* message) {
  std::string text = message ? message : "";
  if (auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text.empty() ? "no reason given" : text;
}

// Whether a lone statement only reads, so that sending it again after a lost connection can
// not write twice.
bool reads_only(const std::string& sql) {
  std::string word;
  for (char ch : sql) {
    if (std::isalpha(static_cast<unsigned char>(ch)))
      word += char(std::toupper(static_cast<unsigned char>(ch)));
    else if (!word.empty() || !(std::isspace(static_cast<unsigned char>(ch)) || ch == '('))
      break;
  }
  return word == "SELECT";
}

// One connection to PostgreSQL that comes back after the database restarts, the
// administrator ends its backend or the network drops it. A broken connection is opened again
// (one attempt, then the statement fails; the next one tries again) only at the start of a unit
// of work: a statement outside a transaction or a transaction's BEGIN. A transaction that loses
// its connection part way fails and the database rolls it back; none of its statements is sent
// again. A lone statement that lost its connection on the way is sent again only if it only
// reads.
class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(const std::string& url) : conn_(open(url)) {
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      // The URL may carry a password: it is not repeated here.
      throw DatabaseError("database: can not connect to PostgreSQL: " + why);
    }
    // Named by database and host only, so that no log line carries the URL's password.
    name_ = std::string(PQdb(conn_)) + " on " + (PQhost(conn_) ? PQhost(conn_) : "?");
    try {
      start_session();
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }
  ~PostgresDatabase() override { PQfinish(conn_); }

  std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
    std::lock_guard lock(mutex_);
    std::string numbered;  // "?" becomes "$1", "$2", ...: the statements hold no "?" in texts
    int n = 0;
    for (char ch : sql) {
      if (ch == '?')
        numbered += "$" + std::to_string(++n);
      else
        numbered += ch;
    }
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);

    bool starts_work = !in_transaction_;
    if (starts_work) {
      ensure_connected();
    } else if (PQstatus(conn_) != CONNECTION_OK) {
      // The database ended the transaction with the connection: nothing is left to roll back.
      if (sql == "ROLLBACK") return {};
      throw DatabaseError("database: the connection to PostgreSQL was lost in a transaction");
    }
    auto res = run(numbered, values);
    if (!succeeded(res.get()) && PQstatus(conn_) != CONNECTION_OK) {
      std::string why = first_line(PQerrorMessage(conn_));
      note_lost(why);
      // A BEGIN changes nothing and a read writes nothing: both may go again.
      if (!starts_work || !(sql == begin_statement() || reads_only(sql))) {
        throw DatabaseError("database: the connection to PostgreSQL was lost: " + why);
      }
      ensure_connected();
      res = run(numbered, values);
    }
    if (!succeeded(res.get())) {
      throw DatabaseError(std::string("database: ") + PQerrorMessage(conn_));
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(res.get()); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(res.get()); ++c) {
        if (PQgetisnull(res.get(), r, c))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(
              std::string(PQgetvalue(res.get(), r, c), size_t(PQgetlength(res.get(), r, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  const char* begin_statement() const override { return "BEGIN"; }

  std::string engine() const override { return "postgresql"; }

 private:
  using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

  static PGconn* open(const std::string& url) {
    // Defaults the URL may override (it comes later): a bounded wait for a database that
    // does not answer, and keep-alives that find a dropped network while the connection idles.
    std::vector<const char*> keys, values;
    if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
      keys.push_back("connect_timeout");
      values.push_back("10");
    }
    for (auto [key, value] :
         {std::pair{"keepalives_idle", "30"}, std::pair{"keepalives_interval", "10"},
          std::pair{"keepalives_count", "3"}}) {
      keys.push_back(key);
      values.push_back(value);
    }
    keys.push_back("dbname");
    values.push_back(url.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 1);
  }

  static bool succeeded(PGresult* res) {
    auto status = PQresultStatus(res);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

  Result run(const std::string& sql, const std::vector<const char*>& values) {
    return Result(PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0),
                  PQclear);
  }

  // What every new connection sets up before its first statement.
  void start_session() {
    Result res(PQexec(conn_, "SET client_min_messages TO WARNING"), PQclear);
    if (!succeeded(res.get()))
      throw DatabaseError(std::string("database: ") + PQerrorMessage(conn_));
    session_ready_ = true;
  }

  // Whether the database has closed the idle connection (a restart or an ended backend send
  // their reason, then close): reads what is waiting without blocking. An idle connection gets
  // nothing unasked but such a reason, so once something came, the close is waited for a moment.
  bool closed_by_peer() {
    int fd = PQsocket(conn_);
    if (fd < 0) return true;
    int wait_ms = 0;
    for (int i = 0; i < 8; ++i) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, wait_ms) <= 0) return false;
      if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) return true;
      wait_ms = 100;
    }
    return false;
  }

  // Opens the connection again when it is broken; one attempt, else a DatabaseError.
  void ensure_connected() {
    if (session_ready_ && PQstatus(conn_) == CONNECTION_OK && !closed_by_peer()) {
      if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
      // A transaction left open by a failed ROLLBACK would refuse every later statement.
      Result res(PQexec(conn_, "ROLLBACK"), PQclear);
      if (succeeded(res.get()) && PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    }
    note_lost(first_line(PQerrorMessage(conn_)));
    session_ready_ = false;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      throw DatabaseError("database: PostgreSQL is not available: " +
                          first_line(PQerrorMessage(conn_)));
    }
    start_session();
    lost_ = false;
    std::clog << "database: the connection to PostgreSQL (" << name_ << ") is back\n";
  }

  void note_lost(const std::string& why) {
    if (lost_) return;
    lost_ = true;
    std::clog << "database: the connection to PostgreSQL (" << name_ << ") was lost: " << why
              << "\n";
  }

  PGconn* conn_;
  std::string name_;
  bool lost_ = false;           // logged as lost, not yet back
  bool session_ready_ = false;  // connected and set up by start_session()
};

}  // namespace

void migrate(Database& db, const std::string& table,
             const std::vector<std::vector<std::string>>& steps) {
  db.query("CREATE TABLE IF NOT EXISTS " + table + " (version BIGINT PRIMARY KEY)", {});
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string version = std::to_string(i + 1);
    db.transaction([&] {
      if (!db.query("SELECT version FROM " + table + " WHERE version = ?", {version}).empty())
        return;
      for (const auto& statement : steps[i]) db.query(statement);
      db.query("INSERT INTO " + table + " (version) VALUES (?)", {version});
    });
  }
}

int schema_version(Database& db, const std::string& table) {
  auto rows = db.query("SELECT MAX(version) FROM " + table, {});
  return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

void Database::transaction(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  query(begin_statement(), {});
  bool outer = in_transaction_;
  in_transaction_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{in_transaction_, outer};
  try {
    work();
  } catch (...) {
    query("ROLLBACK", {});
    throw;
  }
  query("COMMIT", {});
}

std::unique_ptr<Database> connect(const std::string& where) {
  if (where.starts_with("postgresql://") || where.starts_with("postgres://"))
    return std::make_unique<PostgresDatabase>(where);
  return std::make_unique<SqliteDatabase>(where);
}

}  // namespace tovalune::server::store
