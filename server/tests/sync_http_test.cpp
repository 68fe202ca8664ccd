// /v1/sync and /v1/me through the real server on loopback, with access tokens of the platform,
// on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "accounts_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// The time goes both beside the document and into it, so a test that compares whole documents has
// to take updated_at out again.
json change(const std::string& collection, const std::string& id, const std::string& at,
            json doc = json::object()) {
  doc["updated_at"] = at;
  return {{"collection", collection}, {"id", id}, {"updated_at", at}, {"doc", doc}};
}

// Turns a count of seconds into a timestamp, 75 into 00:01:15. The fields have a fixed width, so
// below one hour the order of the texts is the order of the times.
std::string at(int second) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "2026-01-01T00:%02d:%02d.000Z", second / 60, second % 60);
  return buf;
}

// Runs a whole server for each test, with two learners signed up at one app. The parameter names
// the database engine, which holds both the accounts and the documents.
class Sync : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    auto db = open_store(GetParam(), dir, &why);
    // Skipping in SetUp also keeps the test body from running, so no test meets a null server.
    if (!db) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
    auto documents = open_sync_store(GetParam(), dir, &why);
    // Once the first store has opened, the engine is there, so a missing second store is a failure
    // and not a reason to skip.
    ASSERT_TRUE(documents) << why;
    server =
        std::make_unique<PlatformServer>(std::move(db), dir, clock, true, std::move(documents));
    app = server->platform().create_instance();
    ana = sign_up_for_access_token(*server, app, "ana@example.org");
    bo = sign_up_for_access_token(*server, app, "bo@example.org");
  }

  // An empty token sends no Authorization header at all, which is a different case from a bad
  // token.
  httplib::Result post(const std::string& token, const std::string& body,
                       const std::string& type = "application/json") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return server->client().Post("/v1/sync", headers, body, type);
  }

  // One sync request that must succeed; gives its answer.
  json sync(const std::string& token, const json& cursor, const std::vector<json>& changes = {}) {
    // An empty list of changes is sent as [], since a request without the list is refused.
    auto res = post(token, json{{"cursor", cursor}, {"changes", json(changes)}}.dump());
    EXPECT_TRUE(res);
    if (!res) return json::object();
    EXPECT_EQ(res->status, 200) << res->body;
    // Parsing without exceptions turns broken JSON into a discarded value, which then fails the
    // is_object check below with the body in the message.
    json answer = json::parse(res->body, nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer.contains("cursor") && answer["changes"].is_array() &&
                answer["more"].is_boolean())
        << res->body;
    return answer;
  }

  // Everything the server holds for the learner, from the start, following `more`.
  std::vector<json> pull_all(const std::string& token) {
    std::vector<json> out;
    json cursor = 0;
    // The bound ends the loop if `more` never turns false; 100 pages of 500 are far beyond what
    // these tests store.
    for (int page = 0; page < 100; ++page) {
      json answer = sync(token, cursor);
      for (auto& c : answer["changes"]) out.push_back(c);
      cursor = answer["cursor"];
      if (!answer["more"].get<bool>()) break;
    }
    return out;
  }

  // Reads all pages from cursor 0, so it shows what is stored and not what some earlier answer
  // claimed. Gives nothing when the learner has no such document.
  std::optional<json> pulled(const std::string& token, const std::string& collection,
                             const std::string& id) {
    for (auto& c : pull_all(token)) {
      if (c["collection"] == collection && c["id"] == id) return c;
    }
    return std::nullopt;
  }

  TempDir dir;
  TestClock clock;
  // Declared after dir and clock, so it is destroyed before the folder and the clock it was given.
  std::unique_ptr<PlatformServer> server;
  accounts::NewInstance app;
  std::string ana, bo;
};

TEST_P(Sync, EachLearnerSeesAndChangesOnlyTheirOwnDocuments) {
  json a = sync(ana, 0,
                {change("progress", "w1-l1", at(1), {{"stars", 3}}),
                 change("profile", "me", at(1), {{"visited", {"home"}}})});
  EXPECT_EQ(a["changes"].size(), 2u);  // the client's own accepted changes come back
  // Bo uses the same ids with a later time and fewer stars.
  json b = sync(bo, 0,
                {change("progress", "w1-l1", at(9), {{"stars", 3}, {"owner", "bo"}}),
                 change("profile", "me", at(9), {{"visited", {"beach"}}})});
  ASSERT_EQ(b["changes"].size(), 2u);
  // Bo's version stands at its own time: Ana's documents with the same collection and id took no
  // part in a merge.
  for (auto& c : b["changes"]) EXPECT_EQ(c["updated_at"], at(9)) << c.dump();

  auto anas = pull_all(ana);
  ASSERT_EQ(anas.size(), 2u);
  for (auto& c : anas) {
    // Bo's later time would have won over Ana's at equal stars if the two learners shared a
    // document.
    EXPECT_EQ(c["updated_at"], at(1)) << c.dump();
    EXPECT_FALSE(c["doc"].contains("owner"));
  }
  EXPECT_EQ((*pulled(ana, "profile", "me"))["doc"]["visited"], json({"home"}));
  EXPECT_EQ((*pulled(bo, "profile", "me"))["doc"]["visited"], json({"beach"}));
  // Ana's cursor means nothing to Bo.
  auto foreign = post(bo, json{{"cursor", a["cursor"]}, {"changes", json::array()}}.dump());
  // A cursor is bound to the learner it was made for, so it is refused outright and not read as a
  // position among Bo's documents.
  EXPECT_EQ(foreign->status, 400) << foreign->body;
}

TEST_P(Sync, PagesOf500WithMoreAndNothingMissedWhenChangesArriveBetweenPages) {
  std::vector<json> all;
  for (int i = 0; i < 1201; ++i) {
    all.push_back(change("cards", "card-" + std::to_string(i), at(1), {{"n", i}}));
  }
  // The client's batches: 500, 500, 201.
  json cursor = 0;
  for (size_t from = 0; from < all.size(); from += 500) {
    // The minimum keeps the last batch inside the list: it runs from 1000 to 1201, not to 1500.
    std::vector<json> batch(all.begin() + long(from),
                            all.begin() + long(std::min(all.size(), from + 500)));
    json answer = sync(ana, cursor, batch);
    // Each batch is sent with the cursor of the answer before it, so only the batch itself comes
    // back.
    EXPECT_EQ(answer["changes"].size(), batch.size());
    // The first two answers hold exactly 500 changes and still say false: `more` must mean that
    // something is left, not that the page is full.
    EXPECT_FALSE(answer["more"].get<bool>());
    cursor = answer["cursor"];
  }
  // Another device starts from nothing.
  json first = sync(ana, 0);
  ASSERT_EQ(first["changes"].size(), 500u);
  EXPECT_TRUE(first["more"].get<bool>());
  // Pages follow the order in which the server took the changes, so this one holds card-0 to
  // card-499.
  EXPECT_EQ(first["changes"][0]["id"], "card-0");
  // Meanwhile a document it has already seen changes, and a new one arrives.
  sync(bo, 0, {change("cards", "card-0", at(5))});  // another learner: must not show up
  // A changed document moves to the end of that order. The other device's cursor is already past
  // card-0, so without the move it would never learn of the new version.
  sync(ana, cursor,
       {change("cards", "card-0", at(5), {{"n", "again"}}), change("cards", "card-new", at(5))});
  json second = sync(ana, first["cursor"]);
  // Holds card-500 to card-999; the two changes made in between do not shift the page.
  ASSERT_EQ(second["changes"].size(), 500u);
  EXPECT_TRUE(second["more"].get<bool>());
  json third = sync(ana, second["cursor"]);
  // The 201 not yet seen, then card-0 again, then card-new.
  EXPECT_EQ(third["changes"].size(), 203u);
  EXPECT_FALSE(third["more"].get<bool>());
  std::set<std::string> seen;
  for (auto* page : {&first, &second, &third}) {
    for (auto& c : (*page)["changes"]) seen.insert(c["id"].get<std::string>());
  }
  // The three pages carry 500 + 500 + 203 = 1203 changes, and card-0 is among them twice, which
  // leaves 1202 different ids.
  EXPECT_EQ(seen.size(), 1202u);
  // Stops the test here if the page is short, because the lines below index from its end.
  ASSERT_EQ(third["changes"].size(), 203u);
  const json& last_two = third["changes"];
  EXPECT_EQ(last_two[last_two.size() - 2]["id"], "card-0");
  EXPECT_EQ(last_two[last_two.size() - 2]["doc"]["n"], "again");
  EXPECT_EQ(last_two.back()["id"], "card-new");
  // Caught up: nothing more, and the cursor stays usable.
  json fourth = sync(ana, third["cursor"]);
  // An empty answer still carries a cursor, and the next request can go on from it.
  EXPECT_TRUE(fourth["changes"].empty());
  EXPECT_FALSE(fourth["more"].get<bool>());
  EXPECT_TRUE(sync(ana, fourth["cursor"])["changes"].empty());
}

// One merge: `stored` is sent first, `incoming` second. The times are seconds for at(), and the
// documents are written without updated_at, which change() adds.
struct MergeCase {
  const char* name;
  const char* collection;
  int stored_at;
  json stored;
  int incoming_at;
  json incoming;
  json expected;  // the document the server holds after
  // Whether the second request's answer carries the document: taken, or kept while the sender
  // holds another version (it must learn what the server kept).
  bool answered;
};

TEST_P(Sync, KeepsTheNewerVersionByTheClientsRule) {
  // Lists are compared with their order. In a union the older version's entries come first: stored
  // [a, b] at 5 and incoming [c, a] at 2 give [c, a, b]. When the incoming list adds nothing, the
  // stored order stays. For progress the stars decide before the time: 1 star at time 0 beats a
  // stored document without stars at time 1.
  const std::vector<MergeCase> cases = {
      {"progress: fewer stars lose even when later",
       "progress",
       1,
       {{"stars", 2}},
       9,
       {{"stars", 1}},
       {{"stars", 2}},
       true},
      {"progress: more stars win even when older",
       "progress",
       9,
       {{"stars", 2}},
       1,
       {{"stars", 3}},
       {{"stars", 3}},
       true},
      {"progress: missing stars count as 0",
       "progress",
       1,
       json::object(),
       0,
       {{"stars", 1}},
       {{"stars", 1}},
       true},
      {"progress: equal stars, the later time",
       "progress",
       1,
       {{"stars", 2}, {"best", 1}},
       2,
       {{"stars", 2}, {"best", 5}},
       {{"stars", 2}, {"best", 5}},
       true},
      {"progress: equal stars and times keep what is stored",
       "progress",
       3,
       {{"stars", 2}, {"best", 1}},
       3,
       {{"stars", 2}, {"best", 5}},
       {{"stars", 2}, {"best", 1}},
       true},
      {"xp: the later time wins",
       "xp",
       1,
       {{"amount", 10}},
       2,
       {{"amount", 20}},
       {{"amount", 20}},
       true},
      {"cards: an older version is kept out",
       "cards",
       5,
       {{"due", "b"}},
       4,
       {{"due", "a"}},
       {{"due", "b"}},
       true},
      {"state: equal times keep what is stored",
       "state",
       5,
       {{"spot", "a"}},
       5,
       {{"spot", "b"}},
       {{"spot", "a"}},
       true},
      {"profile: newer fields over older, lists united",
       "profile",
       1,
       {{"visited", {"a", "b"}}, {"name", "Ana"}, {"tips", true}},
       2,
       {{"visited", {"a", "c"}}, {"tips", false}},
       {{"visited", {"a", "b", "c"}}, {"name", "Ana"}, {"tips", false}},
       true},
      {"profile: an older one only adds to the lists",
       "profile",
       5,
       {{"visited", {"a", "b"}}, {"tips", true}},
       2,
       {{"visited", {"c", "a"}}, {"tips", false}},
       {{"visited", {"c", "a", "b"}}, {"tips", true}},
       true},
      {"profile: nothing new changes nothing",
       "profile",
       5,
       {{"visited", {"a", "b"}}},
       2,
       {{"visited", {"b"}}},
       {{"visited", {"a", "b"}}},
       true},
      {"profile: a later time with the same content is taken for its time",
       "profile",
       5,
       {{"visited", {"a", "b"}}},
       8,
       {{"visited", {"b", "a"}}},
       {{"visited", {"a", "b"}}},
       true},
      {"cards: the same version again changes nothing",
       "cards",
       5,
       {{"due", "b"}},
       5,
       {{"due", "b"}},
       {{"due", "b"}},
       false},
      {"profile: the same content at an older time changes nothing",
       "profile",
       5,
       {{"visited", {"a", "b"}}},
       2,
       {{"visited", {"b", "a"}}},
       {{"visited", {"a", "b"}}},
       false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // A document of its own for each case, so that cases in the same collection do not merge with
    // one another.
    std::string id = "doc-" + std::to_string(i);
    json first = sync(ana, 0, {change(c.collection, id, at(c.stored_at), c.stored)});
    json second =
        sync(ana, first["cursor"], {change(c.collection, id, at(c.incoming_at), c.incoming)});
    // The cursor is from just after the first request, so only this document can come back. An
    // older card sent over a newer one is answered with the newer one; the same card sent twice is
    // answered with nothing.
    ASSERT_EQ(second["changes"].size(), c.answered ? 1u : 0u) << second.dump();
    if (c.answered) {
      json back = second["changes"][0]["doc"];
      // change() put the time into the document, and the expected one is written without it.
      back.erase("updated_at");
      EXPECT_EQ(back, c.expected) << "the answer carries what the server holds";
    }
    // Reads the store again from the start. For the cases without an answer this is the only look
    // at what the server holds.
    auto held = pulled(ana, c.collection, id);
    ASSERT_TRUE(held);
    json doc = (*held)["doc"];
    doc.erase("updated_at");
    EXPECT_EQ(doc, c.expected);
  }
}

TEST_P(Sync, ChangesOfOneDocumentInOneRequestApplyInOrder) {
  json answer = sync(ana, 0,
                     {change("progress", "w1-l1", at(1), {{"stars", 1}}),
                      change("progress", "w1-l1", at(2), {{"stars", 3}}),
                      change("progress", "w1-l1", at(3), {{"stars", 2}}),
                      change("profile", "me", at(1), {{"visited", {"a"}}}),
                      change("profile", "me", at(2), {{"visited", {"b"}}})});
  // Five changes touch two documents, and each document comes back once, in its final state.
  ASSERT_EQ(answer["changes"].size(), 2u) << answer.dump();
  auto progress = pulled(ana, "progress", "w1-l1");
  ASSERT_TRUE(progress);
  EXPECT_EQ((*progress)["doc"]["stars"], 3);
  // Traced: 1 star at 1 is stored, 3 stars at 2 replace it, 2 stars at 3 lose although they are
  // later. The time kept is that of the winning change.
  EXPECT_EQ((*progress)["updated_at"], at(2));
  EXPECT_EQ((*pulled(ana, "profile", "me"))["doc"]["visited"], json({"a", "b"}));
}

TEST_P(Sync, RefusesForgedForeignAndMalformedCursorsAndStoresNothing) {
  // Both cursors are real ones from the same server, so Bo's can only be refused because of whose
  // it is.
  json mine = sync(ana, 0, {change("xp", "x1", at(1))})["cursor"];
  json bos = sync(bo, 0, {change("xp", "y1", at(1))})["cursor"];
  ASSERT_TRUE(mine.is_string());
  std::string text = mine.get<std::string>();
  std::string flipped = text;
  // Picks a letter that differs from the present one, so the text is changed whatever it ended in.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  std::string other_seq = text;
  // Changes the first digit after the first dot, which is the sequence number, and leaves the MAC
  // as it was, so the two no longer belong together.
  other_seq.replace(text.find('.') + 1, 1, "7");
  const std::vector<std::pair<std::string, json>> cursors = {
      {"another learner's", bos},
      {"a changed MAC", flipped},
      {"a changed sequence", other_seq},
      {"no MAC", text.substr(0, text.rfind('.'))},
      {"empty", ""},
      {"not one of ours", "abc"},
      {"dots only", ".."},
      {"a number other than 0", 5},
      {"a negative number", -1},
      {"0 as a fraction", 0.5},
      {"null", nullptr},
      {"an object", json::object()},
  };
  for (const auto& [name, cursor] : cursors) {
    // Each bad cursor comes with a change that is fine by itself. If the server stored changes
    // before it checked the cursor, "sneaky" would be found below.
    auto res = post(
        ana,
        json{{"cursor", cursor}, {"changes", json::array({change("xp", "sneaky", at(2))})}}.dump());
    EXPECT_EQ(res->status, 400) << name << ": " << res->body;
    EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find("cursor"), std::string::npos)
        << name;
  }
  auto missing = post(ana, json{{"changes", json::array()}}.dump());
  // A missing cursor is refused too, and not taken for 0.
  EXPECT_EQ(missing->status, 400);
  EXPECT_FALSE(pulled(ana, "xp", "sneaky"));
  // The empty answer also shows that none of the refused requests stored anything after this
  // cursor.
  EXPECT_TRUE(sync(ana, mine)["changes"].empty());  // the real one still works
}

TEST_P(Sync, EnforcesItsLimitsAndShapes) {
  // One more than the 500 changes a request may carry; the ids are made different below, so that
  // they count as 501 documents.
  std::vector<json> many(501, change("xp", "x", at(1)));
  for (size_t i = 0; i < many.size(); ++i) many[i]["id"] = "x" + std::to_string(i);
  auto too_many = post(ana, json{{"cursor", 0}, {"changes", many}}.dump());
  EXPECT_EQ(too_many->status, 413) << too_many->body;

  // The text alone is 262144 bytes, exactly the limit, and the field names and the time push the
  // document over it.
  json big = change("talks", "t1", at(1), {{"text", std::string(256 * 1024, 'a')}});
  auto too_big_doc = post(ana, json{{"cursor", 0}, {"changes", json::array({big})}}.dump());
  EXPECT_EQ(too_big_doc->status, 413) << too_big_doc->body;
  EXPECT_NE(too_big_doc->body.find("larger than 262144 bytes"), std::string::npos);

  std::vector<json> heavy;
  // Each document has about 225000 bytes and is within its own limit, and ten are few enough.
  // Together they pass two million bytes, so it is the size of the whole body that is refused.
  for (int i = 0; i < 10; ++i) {
    heavy.push_back(
        change("talks", "h" + std::to_string(i), at(1), {{"text", std::string(220 * 1024, 'b')}}));
  }
  auto too_big_body = post(ana, json{{"cursor", 0}, {"changes", heavy}}.dump());
  EXPECT_EQ(too_big_body->status, 413) << too_big_body->body;

  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"not JSON", "{"},
      {"not an object", "[]"},
      {"changes not a list", R"({"cursor":0,"changes":{}})"},
      {"changes missing", R"({"cursor":0})"},
      {"a change not an object", R"({"cursor":0,"changes":[1]})"},
      {"no collection", R"({"cursor":0,"changes":[{"id":"a","updated_at":"t","doc":{}}]})"},
      {"id empty",
       R"({"cursor":0,"changes":[{"collection":"xp","id":"","updated_at":"t","doc":{}}]})"},
      {"id a number",
       R"({"cursor":0,"changes":[{"collection":"xp","id":1,"updated_at":"t","doc":{}}]})"},
      {"time a number",
       R"({"cursor":0,"changes":[{"collection":"xp","id":"a","updated_at":1,"doc":{}}]})"},
      {"doc a list",
       R"({"cursor":0,"changes":[{"collection":"xp","id":"a","updated_at":"t","doc":[]}]})"},
      {"doc missing", R"({"cursor":0,"changes":[{"collection":"xp","id":"a","updated_at":"t"}]})"},
  };
  // Bad shapes answer 400, unlike the 413 for size above and the 415 for a wrong content type
  // below, and the body names an error each time.
  for (const auto& [name, body] : bodies) {
    auto res = post(ana, body);
    EXPECT_EQ(res->status, 400) << name << ": " << res->body;
    EXPECT_TRUE(json::parse(res->body).contains("error")) << name;
  }
  EXPECT_EQ(post(ana, R"({"cursor":0,"changes":[]})", "text/plain")->status, 415);
  // None of the refused requests left a document behind.
  EXPECT_TRUE(pull_all(ana).empty());

  // Unknown collections are skipped; the rest of the request is taken.
  json answer = sync(ana, 0, {change("secrets", "s1", at(1)), change("xp", "x1", at(1))});
  // The skipped change is neither reported as an error nor sent back, so the client sees only the
  // one that was taken.
  ASSERT_EQ(answer["changes"].size(), 1u);
  EXPECT_EQ(answer["changes"][0]["collection"], "xp");
  EXPECT_EQ(pull_all(ana).size(), 1u);
}

TEST_P(Sync, ARequestFailingHalfWayLeavesNothing) {
  json cursor = sync(ana, 0, {change("progress", "w1-l1", at(1), {{"stars", 1}})})["cursor"];
  std::vector<json> batch;
  batch.push_back(change("progress", "w1-l1", at(2), {{"stars", 3}}));  // would win
  // With the progress change before them and the two after, these 497 make 500 changes, the most a
  // request may have, so the size is not what gets it refused.
  for (int i = 0; i < 497; ++i) batch.push_back(change("cards", "c" + std::to_string(i), at(2)));
  batch.push_back(change("profile", "me", at(2), {{"visited", {"a"}}}));
  json bad = change("xp", "late", at(2));
  bad["doc"] = "not an object";
  // The bad change comes last: a server that stored changes as it read them would have kept 499 of
  // them by then.
  batch.push_back(bad);
  auto res = post(ana, json{{"cursor", cursor}, {"changes", batch}}.dump());
  EXPECT_EQ(res->status, 400) << res->body;
  // Changes are counted from 0, so the last of the 500 is number 499.
  EXPECT_NE(res->body.find("change 499"), std::string::npos) << res->body;
  auto held = pull_all(ana);
  ASSERT_EQ(held.size(), 1u);
  // The 3 stars at the later time would have replaced this document if any part of the request had
  // been kept.
  EXPECT_EQ(held[0]["doc"]["stars"], 1);
  // The sequence did not move either: the old cursor sees nothing new.
  EXPECT_TRUE(sync(ana, cursor)["changes"].empty());
}

TEST_P(Sync, DeletingMeRemovesTheLearnersDataOnly) {
  // Kept from before the deletion, after two changes, to be used again once the data is gone.
  json old = sync(ana, 0, {change("xp", "x1", at(1)), change("state", "spot", at(1))})["cursor"];
  sync(bo, 0, {change("xp", "x1", at(1))});
  auto del = [&](const std::string& token) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return server->client().Delete("/v1/me", h)->status;
  };
  EXPECT_EQ(del(ana), 204);
  // The token still works after the deletion: this route removed the documents but did not shut
  // the learner out.
  EXPECT_TRUE(pull_all(ana).empty());
  EXPECT_EQ(del(ana), 204);  // again: nothing left to remove, still done
  EXPECT_EQ(pull_all(bo).size(), 1u);
  // A device still holding a cursor from before gets everything there is now.
  sync(ana, 0, {change("xp", "x2", at(3))});
  // Two changes were made before the deletion and one after it. A server that counted from 1 again
  // and compared only the numbers would put x2 behind the old cursor, and the device would never
  // get it.
  json after = sync(ana, old);
  ASSERT_EQ(after["changes"].size(), 1u);
  EXPECT_EQ(after["changes"][0]["id"], "x2");
  EXPECT_EQ(del(""), 401);
  EXPECT_EQ(del("not-a-token"), 401);
  // The two refused deletions touched nobody's documents.
  EXPECT_EQ(pull_all(bo).size(), 1u);
}

// Deleting the account at the platform (its API or its web page session) removes the synced
// documents too; when they cannot be removed, the account stays for another try.
TEST_P(Sync, DeletingTheAccountAtThePlatformRemovesItsDocuments) {
  // Gives the account id behind a token, which is also the name the documents are stored under. It
  // checks for 200 as well, so calling it again later proves that the token is still accepted.
  auto id_of = [&](const std::string& token) {
    auto res = server->client().Get("/v1/me", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(res->status, 200);
    return json::parse(res->body)["id"].get<std::string>();
  };
  std::string ana_id = id_of(ana);
  sync(ana, 0, {change("xp", "x1", at(1)), change("state", "spot", at(1))});
  sync(bo, 0, {change("xp", "x1", at(1))});
  // The platform's own route takes the key and the token in headers of its own, not as a bearer
  // token.
  auto delete_at_platform = [&] {
    return server->client()
        .Delete("/s/" + app.id + "/api/v1/me",
                {{"X-Zarvo-Publishable-Key", app.publishable_key}, {"X-Zarvo-Access-Token", ana}})
        ->status;
  };
  // Asks the sync service directly by account id, since Ana's token can no longer be relied on
  // once the account is deleted.
  auto held_by_ana = [&] {
    return server->sync()->sync(ana_id, {{"cursor", 0}, {"changes", json::array()}});
  };

  auto& store = server->documents()->database();
  // With its table renamed, the removal of the documents fails inside the database, yet no row is
  // lost and the second rename brings everything back.
  store.query("ALTER TABLE sync_documents RENAME TO sync_documents_away", {});
  EXPECT_EQ(delete_at_platform(), 503);
  store.query("ALTER TABLE sync_documents_away RENAME TO sync_documents", {});
  EXPECT_EQ(id_of(ana), ana_id) << "the account stays when its documents stay";
  // Both documents are still there, so the failed attempt removed neither the account nor a part
  // of its data.
  EXPECT_EQ(held_by_ana().body["changes"].size(), 2u);

  EXPECT_EQ(delete_at_platform(), 200);
  // The same call now succeeds and takes the documents with the account; Bo's stay.
  EXPECT_TRUE(held_by_ana().body["changes"].empty());
  EXPECT_EQ(pull_all(bo).size(), 1u);
}

TEST_P(Sync, NeedsALiveAccessToken) {
  std::string body =
      json{{"cursor", 0}, {"changes", json::array({change("xp", "x1", at(1))})}}.dump();
  EXPECT_EQ(post("", body)->status, 401);
  EXPECT_EQ(post("not-a-token", body)->status, 401);
  std::string forged = ana;
  // Changes one character near the end, 'a' to 'b' and any other to 'a', so the result is never
  // the real token.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'a' ? 'b' : 'a';
  EXPECT_EQ(post(forged, body)->status, 401);
  // The change in the body was a good one, so an empty store shows that the token is checked
  // before anything is stored.
  EXPECT_TRUE(pull_all(ana).empty());
}

// Runs each test of the suite once per engine; the name is what SetUp hands to the functions that
// open the stores.
INSTANTIATE_TEST_SUITE_P(Engines, Sync, ::testing::Values("sqlite", "postgresql"));

// Two servers on one database writing for one learner at once: no request fails, no accepted
// change is lost, and the last cursor names the highest sequence number.
class SyncSharedStore : public ::testing::TestWithParam<std::string> {};

TEST_P(SyncSharedStore, TwoConnectionsWritingAtOnceLoseNothing) {
  TempDir dir;
  // open_sync_store takes a file path for SQLite or a URL for PostgreSQL, so one string serves
  // both engines.
  std::string where = (dir.path / "sync.db").string();
  if (GetParam() == "postgresql") {
    std::string why;
    auto url = fresh_postgres_database(&why);
    if (!url) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
    where = *url;
  }
  // Both services get the same key, so a cursor signed by one can be opened by the other.
  auto key = sync::CursorKey::load_or_create(dir.path / "key");
  sync::SyncService first(store::open_sync_store(where), key);
  sync::SyncService second(store::open_sync_store(where), key);
  constexpr int kRounds = 40;
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (int w = 0; w < 4; ++w) {
    // The writer's number is captured by value, because the loop changes w while the threads run.
    // The rest is captured by reference and outlives them, since they are joined below.
    writers.emplace_back([&, w] {
      // Writers 0 and 2 share one service, 1 and 3 the other, so they meet both inside a service
      // and across two connections.
      auto& service = w % 2 == 0 ? first : second;
      for (int i = 0; i < kRounds; ++i) {
        std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        // Every writer also bumps one shared document, which must end at its latest time.
        json request{{"cursor", 0},
                     {"changes", json::array({change("cards", id, at(1)),
                                              change("state", "spot", at(i), {{"by", w}})})}};
        // Four threads count here, hence the atomic. A write that lost to another one in the
        // database must be settled inside the service, not passed on as an error.
        if (service.sync("u1", request).status != 200) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  std::vector<json> all;
  json cursor = 0;
  for (;;) {
    auto page = first.sync("u1", {{"cursor", cursor}, {"changes", json::array()}});
    ASSERT_EQ(page.status, 200) << page.body.dump();
    for (auto& c : page.body["changes"]) all.push_back(c);
    cursor = page.body["cursor"];
    if (!page.body["more"].get<bool>()) break;
  }
  // 4 writers with 40 documents each and the one they share: 161.
  EXPECT_EQ(all.size(), size_t(4 * kRounds + 1));
  std::set<std::string> ids;
  for (auto& c : all)
    ids.insert(c["collection"].get<std::string>() + "/" + c["id"].get<std::string>());
  // No document comes twice while paging, although the shared one was written again and again.
  EXPECT_EQ(ids.size(), all.size());
  ASSERT_TRUE(ids.count("state/spot"));
  for (auto& c : all) {
    if (c["id"] == "spot") {
      // The latest time is at(39). A slower writer's earlier time cannot replace it, and at equal
      // times the first stored stays, so which writer's `by` remains is open and is not checked.
      EXPECT_EQ(c["updated_at"], at(kRounds - 1));
    }
  }
  std::string text = cursor.get<std::string>();
  size_t dot = text.find('.');
  // Cuts out the number between the first and the second dot of the cursor: "x.200.y" gives 200.
  int64_t last = std::stoll(text.substr(dot + 1, text.find('.', dot + 1) - dot - 1));
  // Counts the rows over a new connection, past both services, so the numbers do not come from
  // their own answers.
  auto seqs = store::open_sync_store(where)->database().query(
      "SELECT COUNT(*), MAX(seq), MIN(seq) FROM sync_documents WHERE user_id = ?", {"u1"});
  EXPECT_EQ(seqs[0][0].value_or(""), std::to_string(all.size()));
  // A cursor below the highest number would send changes again, and one above it would skip the
  // next ones. The number can be higher than the count of rows, since the shared document takes a
  // new one whenever it is changed.
  EXPECT_EQ(seqs[0][1].value_or(""), std::to_string(last));
}

INSTANTIATE_TEST_SUITE_P(Engines, SyncSharedStore, ::testing::Values("sqlite", "postgresql"));

TEST(SyncFiles, KeyAndStoreAreTheServersOwn) {
  TempDir dir;
  auto file = dir.path / "sync-cursor-key";
  auto key = sync::CursorKey::load_or_create(file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string cursor = key.sign("u1", {"ab", 3});
  // The second call must read the stored key back. A newly made one could not open the cursor, and
  // every device would lose its place after a restart.
  auto again = sync::CursorKey::load_or_create(file);
  auto opened = again.open("u1", cursor);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->seq, 3);
  // Same learner, same text, another key: the signature does not match and nothing is opened.
  EXPECT_FALSE(sync::CursorKey::random().open("u1", cursor));

  ::chmod(file.c_str(), 0644);
  // With 0644 others may read the key, so loading it fails, although the content is the same as
  // before.
  EXPECT_THROW(sync::CursorKey::load_or_create(file), std::runtime_error);
  auto short_file = dir.path / "short-key";
  std::ofstream(short_file) << "short";
  ::chmod(short_file.c_str(), 0600);
  // The permissions are right this time, which leaves the length of the content as the reason for
  // the failure.
  EXPECT_THROW(sync::CursorKey::load_or_create(short_file), std::runtime_error);

  auto store = store::open_sync_store((dir.path / "sync.db").string());
  ASSERT_EQ(::stat((dir.path / "sync.db").c_str(), &st), 0);
  // The store creates its database file readable and writable by the owner alone, as the key file
  // is.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(store::sync_schema_version(store->database()), 1);
  auto mode = store->database().query("PRAGMA journal_mode");
  ASSERT_EQ(mode.size(), 1u);
  // In this mode SQLite lets readers go on while another connection writes.
  EXPECT_EQ(mode[0][0].value_or(""), "wal");
}

}  // namespace
}  // namespace tovalune::server::testing
