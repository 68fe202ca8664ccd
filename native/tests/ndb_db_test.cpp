// The bridge's commands on real files in a temporary configuration directory.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "ndb/db.h"
#include "ndb/error.h"
#include "ndb/poison_lock.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tovalune::ndb::Db;
using tovalune::ndb::Error;

// The text of the Error `f` throws, or "" when it succeeds.
template <class F>
std::string error_of(F&& f) {
  // Only Error is caught; another exception type leaves this helper and fails the test.
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// The configuration folder is not created here, so a test can see whether Db makes it. The tests
// that need it earlier create it themselves.
class NdbDb : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tovalune::testing::fresh_test_dir("ndb-db");
    dir_ = root_ / "config" / "in.zarvo.tovalune";
    db_ = std::make_unique<Db>([this] { return dir_; });
  }
  void TearDown() override {
    // Db goes first, so its connection is closed before the files are removed.
    db_.reset();
    fs::remove_all(root_);
  }
  // Repeats the naming Db uses for its files, "a" giving ndb-a.db; the two must change together.
  fs::path file(const std::string& name) const { return dir_ / ("ndb-" + name + ".db"); }
  // Leaves a file of exactly one byte, which is no database but is enough where only its presence
  // matters.
  void touch(const fs::path& p) const { std::ofstream(p) << "x"; }

  fs::path root_, dir_;
  std::unique_ptr<Db> db_;
};

TEST_F(NdbDb, OpenCreatesTheDirectoryAndTheFile) {
  db_->open("tovalune");
  EXPECT_TRUE(fs::exists(file("tovalune")));
  db_->run("CREATE TABLE t (x)", json::array());
  EXPECT_EQ(db_->all("PRAGMA journal_mode=WAL", json::array()),
            json::parse(R"([{"journal_mode": "wal"}])"));
}

TEST_F(NdbDb, ChecksNamesAfterCreatingTheDirectory) {
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"", false},    {"a/b", false}, {"a.b", false},          {"caf\u00e9", false},
      {"a b", false}, {"..", false},  {"tovalune-Ab_9", true}, {"Z", true}};
  for (const auto& c : cases) {
    std::string text = error_of([&] { db_->open(c.name); });
    EXPECT_EQ(text, c.ok ? "" : "ndb: not a database name: " + c.name) << c.name;
    // The first name in the table is already refused, so finding the folder at that point shows it
    // is made before the name is checked.
    EXPECT_TRUE(fs::is_directory(dir_));
  }
  EXPECT_EQ(error_of([&] { db_->adopt("tovalune", "x/y"); }), "ndb: not a database name: x/y");
  // Both names are bad here and the first is reported, so the source is checked before the target.
  EXPECT_EQ(error_of([&] { db_->adopt("x/y", "a.b"); }), "ndb: not a database name: x/y");
  // A name with a NUL or another control character is quoted, so none of it is lost.
  EXPECT_EQ(error_of([&] { db_->open(std::string("a\0b", 3)); }),
            R"(ndb: not a database name: "a\u0000b")");
  EXPECT_EQ(error_of([&] { db_->open("a\nb"); }), R"(ndb: not a database name: "a\nb")");
}

TEST_F(NdbDb, GivesTheDirectoryFailureFirst) {
  // The name is bad as well, but the folder lookup fails earlier and its text is the one that
  // arrives.
  Db no_dir([]() -> fs::path { throw Error("no configuration directory here"); });
  EXPECT_EQ(error_of([&] { no_dir.open("a/b"); }), "no configuration directory here");

  fs::create_directories(root_);
  // A plain file in the middle of the path stops the folder below it from being made.
  touch(root_ / "plain-file");
  Db under_file([this] { return root_ / "plain-file" / "sub"; });
  std::string text = error_of([&] { under_file.open("tovalune"); });
  // Looks for the cause inside the text only, so the wording around it may vary.
  EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
}

TEST_F(NdbDb, RefusesStatementsWhileNothingIsOpen) {
  const std::string closed = "ndb: the database is not open";
  EXPECT_EQ(error_of([&] { db_->all("SELECT 1", json::array()); }), closed);
  EXPECT_EQ(error_of([&] { db_->run("SELECT 1", json::array()); }), closed);
  db_->open("a");
  db_->close();
  EXPECT_EQ(error_of([&] { db_->all("SELECT 1", json::array()); }), closed);
  // Closing with nothing open is no error, however often it is done.
  EXPECT_EQ(error_of([&] { db_->close(); }), "");
  EXPECT_EQ(error_of([&] { db_->close(); }), "");
}

TEST_F(NdbDb, OpeningAgainSwitchesDatabasesAndAFailedOpenKeepsTheCurrentOne) {
  db_->open("one");
  db_->run("CREATE TABLE only_in_one (x)", json::array());
  db_->open("two");
  // The missing table shows that statements now go to the second database.
  EXPECT_EQ(error_of([&] { db_->all("SELECT * FROM only_in_one", json::array()); }),
            "no such table: only_in_one");
  fs::create_directories(file("dir"));  // a directory where the file would be
  // SQLite cannot open a folder as a database. The failure must come before the current connection
  // is given up, or the next check would find nothing open.
  EXPECT_EQ(error_of([&] { db_->open("dir"); }), "unable to open database file");
  EXPECT_TRUE(db_->is_open());
  db_->open("one");
  EXPECT_EQ(db_->all("SELECT count(*) AS n FROM only_in_one", json::array())[0]["n"], 0);
}

TEST_F(NdbDb, AdoptsOnlyWhenThereIsSomethingToMove) {
  db_->open("tovalune");
  db_->run("CREATE TABLE t (x); INSERT INTO t VALUES (1)", json::array());
  touch(file("taken"));

  struct Case {
    const char* from;
    const char* to;
  };
  // The three refusals in turn: source and target are the same, the target already exists, the
  // source does not exist. Each is reported as false rather than thrown.
  for (const auto& c :
       {Case{"tovalune", "tovalune"}, Case{"tovalune", "taken"}, Case{"missing", "new-name"}}) {
    EXPECT_FALSE(db_->adopt(c.from, c.to)) << c.from << " -> " << c.to;
    EXPECT_TRUE(db_->is_open()) << "a false adoption leaves the connection alone";
  }
  EXPECT_TRUE(fs::exists(file("tovalune")));
  // Still the single byte written above, so the existing target was not overwritten.
  EXPECT_EQ(fs::file_size(file("taken")), 1u);
  EXPECT_FALSE(fs::exists(file("new-name")));
  // Works without another open, so the connection was never closed.
  EXPECT_EQ(db_->all("SELECT x FROM t", json::array()), json::parse(R"([{"x": 1}])"));
}

TEST_F(NdbDb, AdoptionMovesTheFileWithItsLogAndClosesTheConnection) {
  db_->open("tovalune");
  db_->all("PRAGMA journal_mode=WAL", json::array());
  db_->run("CREATE TABLE t (x); INSERT INTO t VALUES (7)", json::array());
  // The connection is still open, so the -wal and -shm files exist beside the main file.
  ASSERT_TRUE(fs::exists(file("tovalune").string() + "-wal"));
  ASSERT_TRUE(fs::exists(file("tovalune").string() + "-shm"));
  // A second connection keeps the log alive after the bridge closes its own.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file("tovalune").c_str(), &other), SQLITE_OK);
  // Opening alone does not read the file; the query makes this connection join the log. Without it
  // the bridge's close could be the last one, and SQLite would then fold the log into the main
  // file and delete it.
  ASSERT_EQ(sqlite3_exec(other, "SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_TRUE(db_->adopt("tovalune", "tovalune-u1"));
  EXPECT_FALSE(db_->is_open());
  sqlite3_close(other);
  // The empty suffix stands for the main file itself.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(file("tovalune").string() + suffix)) << suffix;
  }
  EXPECT_TRUE(fs::exists(file("tovalune-u1")));
  db_->open("tovalune-u1");
  // The row may still have been in the log alone when the files moved, so reading it back shows
  // the log came along with the main file.
  EXPECT_EQ(db_->all("SELECT x FROM t", json::array()), json::parse(R"([{"x": 7}])"));
}

TEST_F(NdbDb, AdoptionMovesAMainFileWithoutCompanions) {
  fs::create_directories(dir_);
  touch(file("tovalune"));
  // Nothing is open and the file is not a real database, yet adoption succeeds: it moves files
  // without reading them.
  EXPECT_TRUE(db_->adopt("tovalune", "tovalune-u2"));
  EXPECT_TRUE(fs::exists(file("tovalune-u2")));
  EXPECT_FALSE(fs::exists(file("tovalune-u2").string() + "-wal"));
}

TEST_F(NdbDb, RunsBatchesAndSingleStatements) {
  db_->open("a");
  // With an empty parameter array, run takes the text as a batch and executes every statement in
  // it; the count of 2 shows both inserts ran.
  db_->run("CREATE TABLE t (x); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)", json::array());
  EXPECT_EQ(db_->all("SELECT count(*) AS n FROM t", json::array())[0]["n"], 2);

  // A batch stops at its first error; the statements before it stay done.
  EXPECT_EQ(error_of([&] {
              db_->run("CREATE TABLE b1 (x); INSERT INTO nope VALUES (1); CREATE TABLE b2 (x)",
                       json::array());
            }),
            "no such table: nope");
  // b1 was created before the error and stays; b2 comes after it and was never reached.
  EXPECT_EQ(db_->all("SELECT name FROM sqlite_master WHERE name LIKE 'b%'", json::array()),
            json::parse(R"([{"name": "b1"}])"));

  // With parameters: a SELECT that finds a row is refused, one that finds none completes.
  EXPECT_EQ(error_of([&] { db_->run("SELECT x FROM t WHERE x = ?", json::array({1})); }),
            "Execute returned results - did you mean to call query?");
  EXPECT_EQ(error_of([&] { db_->run("SELECT x FROM t WHERE x = ?", json::array({9})); }), "");
}

TEST_F(NdbDb, RefusesSqlTextHoldingANulAndRunsNoneOfIt) {
  db_->open("a");
  db_->run("CREATE TABLE t (x)", json::array());
  using namespace std::string_literals;
  const std::string refused = "ndb: the sql text contains a nul character";
  // The s suffix keeps the characters after \0; a plain literal turned into a std::string would
  // end at the first one and the check would have nothing to find.
  const std::vector<std::function<void()>> calls = {
      // SQLite would read only the first statement and the call would succeed.
      [&] { db_->run("INSERT INTO t VALUES (1);\0INSERT INTO t VALUES (2)"s, json::array()); },
      [&] { db_->run("DROP TABLE t;\0"s, json::array()); },
      [&] { db_->run("\0DROP TABLE t"s, json::array()); },
      [&] { db_->run("INSERT INTO t VALUES (?)\0; DROP TABLE t"s, json::array({3})); },
      [&] { db_->all("DELETE FROM t RETURNING x\0"s, json::array()); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(error_of(calls[i]), refused) << i;
  // A count of 0 rules out both the inserts and the drops, since a dropped table would make this
  // query fail.
  EXPECT_EQ(db_->all("SELECT count(*) AS n FROM t", json::array()), json::parse(R"([{"n": 0}])"));
}

TEST_F(NdbDb, ReportsParameterCountsAndSqliteTexts) {
  db_->open("a");
  db_->run("CREATE TABLE t (x UNIQUE)", json::array());
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  // In the second case the number of parameters is wrong too, but SQLite rejects the statement
  // while preparing it, before parameters are counted. The empty array in the fourth case shows
  // that the batch path also checks for missing parameters.
  const std::vector<Case> cases = {
      {[&] {
         db_->all("SELECT ?", json::array({1, 2}));
       },
       "Wrong number of parameters passed to query. Got 2, needed 1"},
      {[&] { db_->run("INSERT INTO t VALUES (?, ?)", json::array({1})); },
       "table t has 1 columns but 2 values were supplied"},
      {[&] {
         db_->run("INSERT INTO t VALUES (?)", json::array({1, 2, 3}));
       },
       "Wrong number of parameters passed to query. Got 3, needed 1"},
      {[&] { db_->run("INSERT INTO t VALUES (?)", json::array()); },
       "Wrong number of parameters passed to query. Got 0, needed 1"},
      {[&] { db_->all("SELEC 1", json::array()); }, "near \"SELEC\": syntax error"},
      {[&] { db_->all("SELECT * FROM missing", json::array()); }, "no such table: missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.text);

  db_->run("INSERT INTO t VALUES (?)", json::array({1}));
  EXPECT_EQ(error_of([&] { db_->run("INSERT INTO t VALUES (?)", json::array({1})); }),
            "UNIQUE constraint failed: t.x");
  // A failed statement leaves an open transaction open; rolling back is the caller's.
  db_->run("BEGIN IMMEDIATE", json::array());
  // Repeats the value 1, which the UNIQUE column already holds, this time inside the transaction.
  EXPECT_NE(error_of([&] { db_->run("INSERT INTO t VALUES (?)", json::array({1})); }), "");
  db_->run("INSERT INTO t VALUES (?)", json::array({5}));
  db_->run("ROLLBACK", json::array());
  // The 5 is gone, so it was written inside the transaction that outlived the failed insert. Had
  // that failure ended the transaction, the 5 would have been committed at once.
  EXPECT_EQ(db_->all("SELECT x FROM t", json::array()), json::parse(R"([{"x": 1}])"));
  // No matching row gives an empty array, not null.
  EXPECT_EQ(db_->all("SELECT x FROM t WHERE x > ?", json::array({100})), json::array());
}

TEST(NdbPoisonLock, IsPoisonedOnlyByUnexpectedFailures) {
  tovalune::ndb::PoisonLock lock;
  // An Error passes through to the caller and leaves the lock usable, as the next call shows.
  EXPECT_THROW(lock.with([]() -> int { throw Error("reported"); }), Error);
  EXPECT_EQ(lock.with([] { return 3; }), 3);
  // An exception that is not an Error also reaches the caller unchanged, but from then on the lock
  // refuses work.
  EXPECT_THROW(lock.with([]() -> int { throw std::logic_error("bug"); }), std::logic_error);
  // The function would succeed if it ran. The refusal arrives as an Error, the only type error_of
  // catches, so callers can report it like other failures.
  EXPECT_EQ(error_of([&] { lock.with([] { return 3; }); }),
            "poisoned lock: another task failed inside");
}

}  // namespace
