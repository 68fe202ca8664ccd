#include "ndb/db.h"

#include <system_error>
#include <utility>

#include "ndb/error.h"
#include "shell/text.h"

namespace tovalune::ndb {

namespace fs = std::filesystem;

bool is_database_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// A name is echoed as it is, unless it holds control characters: then as a quoted literal, so
// that a NUL can not end the text early.
std::string shown_name(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return shell::quoted(name);
  }
  return name;
}

}  // namespace

Db::Db(ConfigDir config_dir) : config_dir_(std::move(config_dir)) {}

Db::~Db() = default;

fs::path Db::path_for(const std::string& name) const {
  fs::path dir = config_dir_();
  try {
    fs::create_directories(dir);
  } catch (const fs::filesystem_error& e) {
    throw Error(e.what());
  }
  if (!is_database_name(name)) throw Error("ndb: not a database name: " + shown_name(name));
  return dir / ("ndb-" + name + ".db");
}

namespace {

// SQLite reads SQL text only up to a NUL, so whatever follows one would be dropped while the
// call still succeeded; such a text is refused whole instead.
void check_sql_text(const std::string& sql) {
  if (sql.find('\0') != std::string::npos) {
    throw Error("ndb: the sql text contains a nul character");
  }
}

}  // namespace

template <class F>
auto Db::with_connection(F&& f) {
  return lock_.with([&] {
    if (!conn_) throw Error("ndb: the database is not open");
    return f(*conn_);
  });
}

void Db::open(const std::string& name) {
  auto next = std::make_unique<Connection>(path_for(name));
  lock_.with([&] { conn_ = std::move(next); });
}

bool Db::adopt(const std::string& from, const std::string& to) {
  fs::path source = path_for(from);
  fs::path target = path_for(to);
  std::error_code ec;
  if (from == to) return false;
  // An existing database is never overwritten.
  if (fs::exists(target, ec) || ec) return false;
  if (!fs::exists(source, ec)) return false;
  lock_.with([&] { conn_.reset(); });
  fs::rename(source, target, ec);
  if (ec) throw Error(ec.message());
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path side = source.string() + suffix;
    std::error_code ignored;
    if (fs::exists(side, ignored)) fs::rename(side, target.string() + suffix, ignored);
  }
  return true;
}

nlohmann::json Db::all(const std::string& sql, const nlohmann::json& params) {
  check_sql_text(sql);
  return with_connection([&](Connection& c) { return c.all(sql, params); });
}

void Db::run(const std::string& sql, const nlohmann::json& params) {
  check_sql_text(sql);
  with_connection([&](Connection& c) {
    if (params.empty()) {
      c.run_batch(sql);
    } else {
      c.run(sql, params);
    }
  });
}

void Db::close() {
  std::unique_ptr<Connection> old;
  lock_.with([&] { old = std::move(conn_); });
}

bool Db::is_open() {
  return lock_.with([&] { return conn_ != nullptr; });
}

}  // namespace tovalune::ndb
