// Conversions both ways, through a real connection on a temporary file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ndb/connection.h"
#include "ndb/error.h"
#include "test_dir.h"

namespace {

using nlohmann::json;
using tovalune::ndb::Connection;

// Each test gets a new folder and a new database file, so no table or cached statement carries
// over from another test.
class NdbConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tovalune::testing::fresh_test_dir("ndb-convert");
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // the connection opens.
    std::filesystem::create_directories(dir_);
    conn_ = std::make_unique<Connection>(dir_ / "t.db");
  }
  void TearDown() override {
    // The connection closes first, so SQLite has let go of its files before the folder is deleted.
    conn_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<Connection> conn_;
};

TEST_F(NdbConvert, BindsJsonParametersAsTheirSqliteValues) {
  struct Case {
    json param;
    const char* type;
    const char* quoted;
  };
  // 9223372036854775807 is the largest 64-bit signed integer and stays one; the next number up no
  // longer fits and is bound as a real. 1e3 parses as a floating-point number, yet is bound as the
  // integer 1000 because it is whole. An object with a text under "$bytes" becomes a blob, empty
  // when the text is not strict Base64; with a number there it is stored as JSON text like other
  // objects, its keys sorted.
  const Case cases[] = {
      {nullptr, "null", "NULL"},
      {true, "integer", "1"},
      {false, "integer", "0"},
      {42, "integer", "42"},
      {json::parse("-9223372036854775808"), "integer", "-9223372036854775808"},
      {json::parse("9223372036854775807"), "integer", "9223372036854775807"},
      {json::parse("9223372036854775808"), "real", "9.2233720368547758078e+18"},
      {json::parse("18446744073709551615"), "real", "1.84467440737095516156e+19"},
      {json::parse("1e3"), "integer", "1000"},
      {1.5, "real", "1.5"},
      {json::parse("1e300"), "real", "1.0e+300"},
      {"h\u00e9llo", "text", "'h\u00e9llo'"},
      {json::parse(R"([1,"a"])"), "text", R"('[1,"a"]')"},
      {json::parse(R"({"b":1,"a":[true]})"), "text", R"('{"a":[true],"b":1}')"},
      {json::parse(R"({"$bytes":"AAEC"})"), "blob", "X'000102'"},
      {json::parse(R"({"$bytes":"AAEC","other":1})"), "blob", "X'000102'"},
      {json::parse(R"({"$bytes":""})"), "blob", "X''"},
      {json::parse(R"({"$bytes":"AAE"})"), "blob", "X''"},
      {json::parse(R"({"$bytes":"AA=C"})"), "blob", "X''"},
      {json::parse(R"({"$bytes":"!!!!"})"), "blob", "X''"},
      {json::parse(R"({"$bytes":5})"), "text", R"('{"$bytes":5}')"},
  };
  for (const auto& c : cases) {
    // Both uses of ?1 name the same parameter, so one value serves the two. typeof and quote run
    // inside SQLite and show what was bound, before any conversion back to JSON could hide a
    // difference.
    json rows = conn_->all("SELECT typeof(?1) AS t, quote(?1) AS q", json::array({c.param}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["t"], c.type) << c.param.dump();
    EXPECT_EQ(rows[0]["q"], c.quoted) << c.param.dump();
  }
}

TEST_F(NdbConvert, ReadsColumnsAsJson) {
  struct Case {
    const char* sql;
    json row;
  };
  // 1e999 overflows to infinity, which JSON cannot hold, so it reads as null. Bytes that are not
  // UTF-8 become U+FFFD, also for a sequence cut off at the end (61 C3), while a NUL inside a text
  // is kept. When two columns share a name, the later one wins.
  const Case cases[] = {
      {"SELECT NULL AS v", {{"v", nullptr}}},
      {"SELECT 9223372036854775807 AS v", {{"v", INT64_MAX}}},
      {"SELECT -3 AS v", {{"v", -3}}},
      {"SELECT 1.5 AS v", {{"v", 1.5}}},
      {"SELECT 1e999 AS v, -1e999 AS w", {{"v", nullptr}, {"w", nullptr}}},
      {"SELECT 'caf\u00e9' AS v", {{"v", "caf\u00e9"}}},
      {"SELECT CAST(X'61FF62' AS TEXT) AS v", {{"v", "a\uFFFDb"}}},
      {"SELECT CAST(X'61C3' AS TEXT) AS v", {{"v", "a\uFFFD"}}},
      {"SELECT CAST(X'6100FF' AS TEXT) AS v", {{"v", std::string("a\0\xEF\xBF\xBD", 5)}}},
      {"SELECT X'000102' AS v", {{"v", {{"$bytes", "AAEC"}}}}},
      {"SELECT X'' AS v", {{"v", {{"$bytes", ""}}}}},
      {"SELECT 1 AS v, 2 AS v", {{"v", 2}}},
      {"SELECT 'x' AS \"my name\", 1 AS v2", {{"my name", "x"}, {"v2", 1}}},
  };
  for (const auto& c : cases) {
    json rows = conn_->all(c.sql, json::array());
    ASSERT_EQ(rows.size(), 1u) << c.sql;
    EXPECT_EQ(rows[0], c.row) << c.sql;
  }
}

TEST_F(NdbConvert, StoresBytesAndArraysAndReadsThemBack) {
  conn_->run_batch("CREATE TABLE t (k TEXT, v)");
  conn_->run("INSERT INTO t VALUES (?, ?)", json::array({"bytes", {{"$bytes", "AAEC"}}}));
  // Bad Base64 does not make the insert fail: the row is stored with an empty blob and reads back
  // as empty "$bytes".
  conn_->run("INSERT INTO t VALUES (?, ?)", json::array({"bad", {{"$bytes", "not base64"}}}));
  conn_->run("INSERT INTO t VALUES (?, ?)", json::parse(R"(["arr", [1, "a"]])"));
  conn_->run("INSERT INTO t VALUES (?, ?)", json::array({"flag", true}));
  // length counts bytes for a blob, characters for a text and the digits of a number, so [1,"a"]
  // gives 7 and the flag, stored as 1, gives 1.
  json rows = conn_->all("SELECT k, v, typeof(v) AS t, length(v) AS n FROM t ORDER BY rowid",
                         json::array());
  EXPECT_EQ(rows, json::parse(R"([
    {"k": "bytes", "v": {"$bytes": "AAEC"}, "t": "blob", "n": 3},
    {"k": "bad", "v": {"$bytes": ""}, "t": "blob", "n": 0},
    {"k": "arr", "v": "[1,\"a\"]", "t": "text", "n": 7},
    {"k": "flag", "v": 1, "t": "integer", "n": 1}
  ])"));
}

TEST_F(NdbConvert, KeepsAtMostSixteenStatementsAndReusesThem) {
  // Each text differs and so needs a statement of its own.
  for (int i = 0; i < 20; ++i) conn_->all("SELECT " + std::to_string(i) + " AS v", json::array());
  EXPECT_EQ(conn_->cached_statements(), Connection::kCacheSize);
  // The most recent ones are still cached and still give the right rows.
  EXPECT_EQ(conn_->all("SELECT 19 AS v", json::array())[0]["v"], 19);
  // The very first text must still give its row even if its statement was dropped, and running it
  // must not push the count past the limit.
  EXPECT_EQ(conn_->all("SELECT 0 AS v", json::array())[0]["v"], 0);
  EXPECT_EQ(conn_->cached_statements(), Connection::kCacheSize);
  // A cached statement whose step failed is reset and usable again.
  conn_->run_batch("CREATE TABLE u (x INTEGER PRIMARY KEY)");
  conn_->run("INSERT INTO u VALUES (?)", json::array({1}));
  // The second 1 breaks the primary key while the statement runs. The next insert has the same
  // text, so it gets the same cached statement.
  EXPECT_THROW(conn_->run("INSERT INTO u VALUES (?)", json::array({1})), tovalune::ndb::Error);
  conn_->run("INSERT INTO u VALUES (?)", json::array({2}));
  EXPECT_EQ(conn_->all("SELECT count(*) AS n FROM u", json::array())[0]["n"], 2);
}

}  // namespace
