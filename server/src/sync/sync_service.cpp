#include "sync/sync_service.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <stdexcept>

namespace tovalune::server::sync {

using nlohmann::json;

namespace {

constexpr std::array<const char*, 7> kCollections = {"progress", "xp",   "cards", "talks",
                                                     "profile",  "runs", "state"};
constexpr size_t kMaxIdBytes = 1024;
constexpr size_t kMaxTimeBytes = 64;

// A refusal of the whole request; thrown inside the transaction, it rolls it back.
struct Refused : std::runtime_error {
  int status;
  Refused(int s, const std::string& text) : std::runtime_error(text), status(s) {}
};

double stars_of(const json& doc) {
  auto it = doc.find("stars");
  return it != doc.end() && it->is_number() ? it->get<double>() : 0;
}

bool contains(const json& list, const json& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The older side's fields under the newer side's; lists on both sides united, the older
// side's items first, no item twice.
json merged(const json& older, const json& newer) {
  json out = older;
  for (auto it = newer.begin(); it != newer.end(); ++it) {
    auto mine = older.find(it.key());
    if (mine != older.end() && mine->is_array() && it->is_array()) {
      json united = json::array();
      for (const auto* list : {&*mine, &*it}) {
        for (const auto& item : *list) {
          if (!contains(united, item)) united.push_back(item);
        }
      }
      out[it.key()] = std::move(united);
    } else {
      out[it.key()] = *it;
    }
  }
  return out;
}

// The profile's content as the client compares it: without the fields every write stamps
// and the store's own, lists in any order.
json comparable(const json& doc) {
  static const std::array<const char*, 5> kStamps = {"updated_at", "user_id", "provider",
                                                     "session_id", "device_id"};
  json out = json::object();
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    if (key.starts_with("_") || std::find(kStamps.begin(), kStamps.end(), key) != kStamps.end()) {
      continue;
    }
    json value = *it;
    if (value.is_array()) std::sort(value.begin(), value.end());
    out[key] = std::move(value);
  }
  return out;
}

// One change of a request, checked.
struct Change {
  std::string collection;
  std::string id;
  Version version;
};

const std::string& text_member(const json& change, const char* name, size_t index) {
  auto it = change.find(name);
  if (it == change.end() || !it->is_string()) {
    throw Refused(400, "sync: change " + std::to_string(index) + " needs `" + name + "` as a text");
  }
  return it->get_ref<const std::string&>();
}

Change checked_change(const json& change, size_t index) {
  std::string where = "sync: change " + std::to_string(index);
  if (!change.is_object()) throw Refused(400, where + " is not an object");
  Change c;
  c.collection = text_member(change, "collection", index);
  c.id = text_member(change, "id", index);
  c.version.updated_at = text_member(change, "updated_at", index);
  if (c.id.empty() || c.id.size() > kMaxIdBytes) {
    throw Refused(400, where + ": `id` must be 1 to " + std::to_string(kMaxIdBytes) + " bytes");
  }
  if (c.version.updated_at.size() > kMaxTimeBytes) {
    throw Refused(
        400, where + ": `updated_at` is longer than " + std::to_string(kMaxTimeBytes) + " bytes");
  }
  auto doc = change.find("doc");
  if (doc == change.end() || !doc->is_object()) {
    throw Refused(400, where + " needs `doc` as an object");
  }
  c.version.doc = *doc;
  return c;
}

// Whether two versions hold the same: for a profile its content (stamps and list order aside),
// for anything else the same time and fields.
bool same_content(const std::string& collection, const Version& a, const Version& b) {
  if (collection == "profile") return comparable(a.doc) == comparable(b.doc);
  return a == b;
}

}  // namespace

bool is_synchronised(const std::string& collection) {
  return std::find(kCollections.begin(), kCollections.end(), collection) != kCollections.end();
}

std::optional<Version> resolve(const std::string& collection, const std::optional<Version>& stored,
                               const Version& incoming) {
  if (!stored) return incoming;
  bool incoming_later = incoming.updated_at > stored->updated_at;
  if (collection == "profile") {
    Version out = incoming_later ? Version{incoming.updated_at, merged(stored->doc, incoming.doc)}
                                 : Version{stored->updated_at, merged(incoming.doc, stored->doc)};
    // Equal content with a later time is still taken: the later time must stay, or an older
    // write from another device would win over it next. Equal content that is not later
    // changes nothing.
    if (!incoming_later && comparable(out.doc) == comparable(stored->doc)) return std::nullopt;
    return out;
  }
  if (collection == "progress") {
    double mine = stars_of(stored->doc), theirs = stars_of(incoming.doc);
    if (mine != theirs) return theirs > mine ? std::optional<Version>(incoming) : std::nullopt;
  }
  return incoming_later ? std::optional<Version>(incoming) : std::nullopt;
}

SyncService::SyncService(std::unique_ptr<store::SyncStore> store, CursorKey key)
    : store_(std::move(store)), key_(std::move(key)) {}

Outcome SyncService::sync(const std::string& user_id, const json& request) {
  try {
    if (!request.is_object()) throw Refused(400, "sync: the body is not a JSON object");
    auto cursor = request.find("cursor");
    bool from_start = cursor != request.end() && cursor->is_number_integer() && *cursor == 0;
    if (cursor == request.end() || (!from_start && !cursor->is_string())) {
      throw Refused(400, "sync: `cursor` must be 0 or a cursor this server gave");
    }
    std::optional<Position> position;
    if (!from_start) {
      position = key_.open(user_id, cursor->get<std::string>());
      if (!position)
        throw Refused(400, "sync: the cursor is not one this server gave this account");
    }
    auto changes = request.find("changes");
    if (changes == request.end() || !changes->is_array()) {
      throw Refused(400, "sync: `changes` must be a list");
    }
    if (changes->size() > kMaxChanges) {
      throw Refused(413, "sync: at most " + std::to_string(kMaxChanges) +
                             " changes per request; send the rest in the next one");
    }

    size_t accepted = 0, kept = 0, skipped = 0;
    bool more = false;
    json answer = json::array();
    std::string next_cursor;
    store_->transaction(user_id, [&](store::SyncTransaction& t) {
      std::vector<Change> taken;
      for (size_t i = 0; i < changes->size(); ++i) {
        Change c = checked_change((*changes)[i], i);
        size_t bytes = c.version.doc.dump().size();
        if (bytes > kMaxDocumentBytes) {
          throw Refused(413, "sync: change " + std::to_string(i) + " (" + c.collection + " " +
                                 c.id + ") has a document larger than " +
                                 std::to_string(kMaxDocumentBytes) + " bytes");
        }
        if (!is_synchronised(c.collection)) {
          ++skipped;
          continue;
        }
        taken.push_back(std::move(c));
      }
      // What is stored now, read at once; then each change in order against the latest
      // version, the request's own earlier changes included.
      std::vector<std::pair<std::string, std::string>> keys;
      for (const auto& c : taken) keys.emplace_back(c.collection, c.id);
      std::map<std::pair<std::string, std::string>, Version> latest;
      for (auto& d : t.find_many(keys)) {
        latest[{d.collection, d.id}] = Version{d.updated_at, json::parse(d.body)};
      }
      std::map<std::pair<std::string, std::string>, int64_t> to_store;
      for (auto& c : taken) {
        std::pair<std::string, std::string> key{c.collection, c.id};
        auto found = latest.find(key);
        auto next =
            resolve(c.collection,
                    found == latest.end() ? std::nullopt : std::optional<Version>(found->second),
                    c.version);
        if (!next) {
          ++kept;
          // The sender holds something else than what is kept (fewer stars, an older time, a
          // profile lacking items): the kept version takes a new number, so the answer brings it
          // back even when the sender's cursor is already past it.
          if (found != latest.end() && !same_content(c.collection, found->second, c.version)) {
            to_store[key] = t.next_seq();
          }
          continue;
        }
        latest[key] = std::move(*next);
        to_store[key] = t.next_seq();
        ++accepted;
      }
      std::vector<store::SyncDocument> rows;
      for (const auto& [key, seq] : to_store) {
        const Version& v = latest[key];
        rows.push_back({key.first, key.second, v.updated_at, v.doc.dump(), seq});
      }
      t.put_many(rows);
      // A cursor of an earlier generation predates a removal of the learner's data: every
      // document there is now is new to that client.
      int64_t from = 0;
      if (position && position->generation == t.generation() && position->seq <= t.last_seq()) {
        from = position->seq;
      }
      int64_t last = from;
      size_t bytes = 0;
      auto page = t.after(from, kMaxChanges + 1);
      for (const auto& d : page) {
        if (answer.size() == kMaxChanges ||
            (bytes > 0 && bytes + d.body.size() > kAnswerSoftBytes)) {
          more = true;
          break;
        }
        bytes += d.body.size();
        answer.push_back({{"collection", d.collection},
                          {"id", d.id},
                          {"updated_at", d.updated_at},
                          {"doc", json::parse(d.body)}});
        last = d.seq;
      }
      next_cursor = key_.sign(user_id, Position{t.generation(), last});
    });
    std::clog << "sync: " << changes->size() << " changes in (" << accepted << " accepted, " << kept
              << " kept as stored, " << skipped << " skipped for an unknown collection), "
              << answer.size() << " out" << (more ? ", more to come" : "") << "\n";
    return Outcome{200,
                   json{{"cursor", next_cursor}, {"changes", std::move(answer)}, {"more", more}}};
  } catch (const Refused& e) {
    return Outcome{e.status, json{{"error", e.what()}}};
  } catch (const store::DatabaseError& e) {
    // The database failed or is out of reach: the client is told to come back, not that its
    // request was wrong.
    std::clog << "sync: the store failed: " << e.what() << "\n";
    return Outcome{503, json{{"error", kStoreUnavailable}}};
  } catch (const std::exception& e) {
    // The store failed (or holds what it can not read): the transaction is rolled back.
    std::clog << "sync: the store failed: " << e.what() << "\n";
    return Outcome{500, json{{"error", "sync: the store failed; nothing was taken, try again"}}};
  }
}

void SyncService::forget(const std::string& user_id) { store_->forget(user_id); }

}  // namespace tovalune::server::sync
