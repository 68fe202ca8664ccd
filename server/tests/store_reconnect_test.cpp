// PostgreSQL connections of both stores come back after their backend is ended, after a
// transaction loses its connection part way, and after the database itself was down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "accounts_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Ends every other backend of the database `url` names, from a connection of its own, and
// waits until they are gone.
void end_backends(const std::string& url) {
  auto admin = store::connect(url);
  const std::string others =
      "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
  auto ended = admin->query("SELECT pg_terminate_backend(pid) " + others);
  ASSERT_FALSE(ended.empty()) << "no backend to end";
  for (int i = 0; i < 400; ++i) {
    if (admin->query("SELECT count(*) " + others)[0][0] == "0") return;
    std::this_thread::sleep_for(10ms);
  }
  FAIL() << "the backends did not end";
}

int64_t count_marks(store::Database& db) {
  return std::stoll(db.query("SELECT count(*) FROM marks")[0][0].value_or("-1"));
}

// What the code under test writes to std::clog while it lives.
struct ClogCapture {
  std::ostringstream text;
  std::streambuf* old = std::clog.rdbuf(text.rdbuf());
  ~ClogCapture() { std::clog.rdbuf(old); }
};

TEST(StoreReconnect, BothStoresServeTheNextRequestAfterTheirBackendIsEnded) {
  std::string why;
  auto accounts_url = fresh_postgres_database(&why);
  if (!accounts_url) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  auto sync_url = fresh_postgres_database(&why);
  ASSERT_TRUE(sync_url) << why;
  // The test server trusts every local connection: the password is only there to be kept out
  // of the log.
  std::string with_password = *accounts_url;
  with_password.replace(with_password.find("tovalune@"), 9, "tovalune:sekret-word@");

  ClogCapture log;
  auto accounts = accounts::open_database(with_password);
  auto documents = store::open_sync_store(*sync_url);
  accounts->query("CREATE TABLE marks (n BIGINT)");
  documents->transaction("u1", [](store::SyncTransaction& t) {
    t.put_many({{"cards", "a", "2026-01-01", "{}", t.next_seq()}});
  });

  end_backends(*accounts_url);
  end_backends(*sync_url);

  // A lone write: the broken connection is found before it is sent, so it is sent once.
  accounts->query("INSERT INTO marks (n) VALUES (1)");
  EXPECT_EQ(count_marks(*accounts), 1);
  // The session's own settings were made again on the new connection.
  EXPECT_EQ(accounts->query("SHOW client_min_messages")[0][0], "warning");
  documents->transaction("u1", [](store::SyncTransaction& t) {
    EXPECT_EQ(t.find_many({{"cards", "a"}}).size(), 1u);
    t.put_many({{"cards", "b", "2026-01-01", "{}", t.next_seq()}});
  });
  documents->transaction("u1", [](store::SyncTransaction& t) {
    EXPECT_EQ(t.last_seq(), 2);
    EXPECT_EQ(t.after(0, 10).size(), 2u);
  });

  std::string lines = log.text.str();
  for (const auto& [name, db] :
       {std::pair{"accounts", *accounts_url}, std::pair{"sync", *sync_url}}) {
    size_t from = db.find("@/") + 2;
    std::string database = db.substr(from, db.find('?') - from);
    EXPECT_NE(lines.find("(" + database + " on "), std::string::npos) << name << "\n" << lines;
  }
  size_t lost = 0, back = 0;
  for (size_t at = lines.find("was lost"); at != std::string::npos;
       at = lines.find("was lost", at + 1))
    ++lost;
  for (size_t at = lines.find("is back"); at != std::string::npos;
       at = lines.find("is back", at + 1))
    ++back;
  EXPECT_EQ(lost, 2u) << lines;
  EXPECT_EQ(back, 2u) << lines;
  EXPECT_EQ(lines.find("sekret-word"), std::string::npos) << lines;
}

// A transaction whose connection breaks part way stores none of it and is not sent again;
// the next transaction runs on a new connection.
TEST(StoreReconnect, ATransactionBrokenPartWayChangesNothing) {
  std::string why;
  auto url = fresh_postgres_database(&why);
  if (!url) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  auto db = store::connect(*url);
  db->query("CREATE TABLE marks (n BIGINT)");
  for (bool before_commit : {false, true}) {
    SCOPED_TRACE(before_commit ? "broken before COMMIT" : "broken before a second statement");
    EXPECT_THROW(db->transaction([&] {
      db->query("INSERT INTO marks (n) VALUES (1)");
      end_backends(*url);
      if (!before_commit) db->query("INSERT INTO marks (n) VALUES (2)");
    }),
                 store::DatabaseError);
    EXPECT_EQ(count_marks(*db), 0);
    db->transaction([&] { db->query("INSERT INTO marks (n) VALUES (3)"); });
    EXPECT_EQ(count_marks(*db), 1);
    db->query("DELETE FROM marks");
  }
}

// A lone statement whose connection breaks while the database runs it: a read is sent again
// and answers, a write fails and is not sent again (it may have been done).
TEST(StoreReconnect, ALoneStatementBrokenOnTheWayIsSentAgainOnlyWhenItReads) {
  std::string why;
  auto url = fresh_postgres_database(&why);
  if (!url) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  auto db = store::connect(*url);
  db->query("CREATE TABLE marks (n BIGINT)");
  struct Case {
    const char* sql;
    bool answers;
  };
  for (const Case& c : {Case{"SELECT 7 FROM pg_sleep(0.4)", true},
                        Case{"INSERT INTO marks (n) SELECT 7 FROM pg_sleep(0.4)", false}}) {
    SCOPED_TRACE(c.sql);
    // Ends the backend once it is in the middle of the statement.
    std::thread killer([&] {
      auto admin = store::connect(*url);
      for (int i = 0; i < 400; ++i) {
        auto ended = admin->query(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
            "datname = current_database() AND pid <> pg_backend_pid() AND state = 'active' "
            "AND query LIKE '%pg_sleep%'");
        if (!ended.empty()) return;
        std::this_thread::sleep_for(10ms);
      }
    });
    if (c.answers) {
      auto rows = db->query(c.sql);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][0], "7");
    } else {
      EXPECT_THROW(db->query(c.sql), store::DatabaseError);
    }
    killer.join();
    EXPECT_EQ(count_marks(*db), 0);
  }
}

// A PostgreSQL of this test's own, which it may stop and start again.
struct OwnPostgres {
  TempDir dir;
  std::string url;
  std::string script = std::string(TOVALUNE_SOURCE_DIR) + "/scripts/postgres-for-tests.sh";
  OwnPostgres() {
    FILE* out = popen(("bash '" + script + "' start '" + dir.path.string() + "'").c_str(), "r");
    char buf[512];
    while (out != nullptr && fgets(buf, sizeof buf, out) != nullptr) url += buf;
    int status = out != nullptr ? pclose(out) : -1;
    while (!url.empty() && url.back() == '\n') url.pop_back();
    if (status != 0) url.clear();
  }
  ~OwnPostgres() {
    if (!url.empty()) stop();
  }
  void stop() { run_command("bash '" + script + "' stop '" + dir.path.string() + "'"); }
  // Starts it again with the options of its first start (pg_ctl keeps them in the data folder).
  int start_again() {
    std::filesystem::path ctl;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
      auto candidate = version.path() / "bin" / "pg_ctl";
      // The newest, as the script picks it (versions are whole numbers since 10).
      if (std::filesystem::exists(candidate) &&
          (ctl.empty() || std::stoi(version.path().filename().string()) >
                              std::stoi(ctl.parent_path().parent_path().filename().string())))
        ctl = candidate;
    }
    std::string as_owner = geteuid() == 0 ? "runuser -u nobody -- " : "";
    return run_command(as_owner + "'" + ctl.string() + "' -D '" + (dir.path / "pg").string() +
                       "' -l '" + (dir.path / "sock" / "again.log").string() +
                       "' -w -t 30 restart >/dev/null 2>&1");
  }
  std::string database(const std::string& name) {
    auto admin = store::connect(url);
    admin->query("CREATE DATABASE " + name);
    std::string at = url;
    at.replace(at.find("/postgres?"), 10, "/" + name + "?");
    return at;
  }
};

TEST(StoreReconnect, ADatabaseThatIsDownFailsClearlyAndRecoversWhenItIsBack) {
  std::string why;
  if (!fresh_postgres_database(&why)) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  OwnPostgres pg;
  ASSERT_FALSE(pg.url.empty()) << "scripts/postgres-for-tests.sh could not start PostgreSQL";
  TempDir dir;
  TestClock clock;
  auto accounts = accounts::open_database(pg.database("accounts"));
  auto documents = store::open_sync_store(pg.database("documents"));
  store::SyncStore* sync_store = documents.get();
  PlatformServer server(std::move(accounts), dir, clock, true, std::move(documents));
  auto app = server.platform().create_instance();
  std::string token = sign_up_for_access_token(server, app, "ana@example.org");
  auto sync = [&] {
    return server.client().Post("/v1/sync", {{"Authorization", "Bearer " + token}},
                                R"({"cursor": 0, "changes": []})", "application/json");
  };
  auto search = [&] {
    return server.client().Get("/api/v1/instances/search?query=publishable_key%3A" +
                               app.publishable_key);
  };
  ASSERT_EQ(sync()->status, 200);

  pg.stop();
  for (int attempt = 0; attempt < 2; ++attempt) {  // each request tries again, and fails again
    auto found = search();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->status, 503) << found->body;
    EXPECT_EQ(json::parse(found->body)["error"], "unavailable") << found->body;
    // The token may be good: the learner is told to wait, never to sign in again.
    auto refused = sync();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << refused->body;
    EXPECT_EQ(refused->get_header_value("Retry-After"), "2");
    auto me = server.client().Get("/v1/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 503) << me->body;
    try {
      sync_store->transaction("u1", [](store::SyncTransaction&) {});
      ADD_FAILURE() << "a transaction went through while the database was down";
    } catch (const store::DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("PostgreSQL is not available"), std::string::npos)
          << e.what();
    }
  }

  ASSERT_EQ(pg.start_again(), 0) << "PostgreSQL did not start again";
  auto found = search();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200) << found->body;
  EXPECT_EQ(json::parse(found->body)["instance"]["id"], app.id);
  auto synced = sync();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->status, 200) << synced->body;
}

// The learner's documents on a PostgreSQL that is down while the accounts are not: sync and
// the removal of the learner's data say to come back later, and work again once it is up.
TEST(StoreReconnect, ASyncDatabaseThatIsDownAnswersComeBackLater) {
  std::string why;
  if (!fresh_postgres_database(&why)) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  OwnPostgres pg;
  ASSERT_FALSE(pg.url.empty()) << "scripts/postgres-for-tests.sh could not start PostgreSQL";
  TempDir dir;
  TestClock clock;
  PlatformServer server(accounts::open_database((dir.path / "accounts.db").string()), dir, clock,
                        true, store::open_sync_store(pg.database("documents")));
  auto app = server.platform().create_instance();
  std::string token = sign_up_for_access_token(server, app, "ana@example.org");
  const httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
  auto sync = [&] {
    return server.client().Post("/v1/sync", bearer, R"({"cursor": 0, "changes": []})",
                                "application/json");
  };
  ASSERT_EQ(sync()->status, 200);

  pg.stop();
  ClogCapture log;
  auto refused = sync();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503) << refused->body;
  EXPECT_EQ(refused->get_header_value("Retry-After"), "2");
  EXPECT_EQ(json::parse(refused->body)["error"], sync::kStoreUnavailable);
  auto kept = server.client().Delete("/v1/me", bearer);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 503) << kept->body;
  EXPECT_EQ(kept->get_header_value("Retry-After"), "2");
  // The account itself is in reach: the learner is still known.
  auto me = server.client().Get("/v1/me", bearer);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200) << me->body;
  EXPECT_NE(log.text.str().find("PostgreSQL"), std::string::npos) << log.text.str();

  ASSERT_EQ(pg.start_again(), 0) << "PostgreSQL did not start again";
  auto synced = sync();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->status, 200) << synced->body;
  auto removed = server.client().Delete("/v1/me", bearer);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 204) << removed->body;
}

// Through the real server: /v1/sync and a platform route answer again once their backends
// were ended.
TEST(StoreReconnect, TheServerAnswersAgainAfterItsBackendsAreEnded) {
  std::string why;
  auto accounts_url = fresh_postgres_database(&why);
  if (!accounts_url) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
  auto sync_url = fresh_postgres_database(&why);
  ASSERT_TRUE(sync_url) << why;
  TempDir dir;
  TestClock clock;
  PlatformServer server(accounts::open_database(*accounts_url), dir, clock, true,
                        store::open_sync_store(*sync_url));
  auto app = server.platform().create_instance();
  std::string token = sign_up_for_access_token(server, app, "ana@example.org");
  std::string body =
      R"({"cursor": 0, "changes": [{"collection": "cards", "id": "a",)"
      R"( "updated_at": "2026-01-01T00:00:01.000Z", "doc": {"updated_at": "2026-01-01T00:00:01.000Z"}}]})";
  auto first = server.client().Post("/v1/sync", {{"Authorization", "Bearer " + token}}, body,
                                    "application/json");
  ASSERT_EQ(first->status, 200) << first->body;

  end_backends(*accounts_url);
  end_backends(*sync_url);

  auto found = server.client().Get("/api/v1/instances/search?query=publishable_key%3A" +
                                   app.publishable_key);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200) << found->body;
  auto again = server.client().Post("/v1/sync", {{"Authorization", "Bearer " + token}},
                                    R"({"cursor": 0, "changes": []})", "application/json");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200) << again->body;
  auto changes = json::parse(again->body)["changes"];
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["id"], "a");
}

}  // namespace
}  // namespace tovalune::server::testing
