#include "store/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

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

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      // The URL may carry a password: it is not repeated here.
      throw DatabaseError("database: can not connect to PostgreSQL: " + why);
    }
    query("SET client_min_messages TO WARNING", {});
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
    PGresult* res = PQexecParams(conn_, numbered.c_str(), int(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    std::unique_ptr<PGresult, void (*)(PGresult*)> guard(res, PQclear);
    auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw DatabaseError(std::string("database: ") + PQerrorMessage(conn_));
    }
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(res); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(res); ++c) {
        if (PQgetisnull(res, r, c))
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(std::string(PQgetvalue(res, r, c), size_t(PQgetlength(res, r, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  const char* begin_statement() const override { return "BEGIN"; }

  std::string engine() const override { return "postgresql"; }

 private:
  PGconn* conn_;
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
