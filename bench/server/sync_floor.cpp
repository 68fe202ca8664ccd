// The floor of the sync benchmark: the same rows the server stores for a sync, written by
// hand-written SQL through the same connection (one transaction, INSERTs of 250 rows each)
// with no HTTP, no JSON, no reading, no rule and no cursor. Prints {"rows", "first_ms",
// "incremental_ms"}.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/sync_store.h"

int main(int argc, char** argv) {
  using namespace tovalune::server;
  using Clock = std::chrono::steady_clock;
  if (argc != 4) {
    std::cerr << "usage: tovalune_sync_floor <sqlite file or postgresql:// URL> ROWS INCREMENT\n";
    return 2;
  }
  auto sync_store = store::open_sync_store(argv[1]);  // the schema
  auto& db = sync_store->database();
  const int rows = std::stoi(argv[2]), increment = std::stoi(argv[3]);
  const std::string body = nlohmann::json{{"due", "2026-01-02T00:00:00.000Z"}, {"n", 1}}.dump();
  int64_t seq = 0;
  auto write = [&](int count, int first_id) {
    auto started = Clock::now();
    db.transaction([&] {
      for (int from = 0; from < count; from += 250) {
        std::string sql =
            "INSERT INTO sync_documents (user_id, collection, id, updated_at, body, seq) VALUES ";
        std::vector<store::Value> params;
        for (int i = from; i < std::min(count, from + 250); ++i) {
          sql += i == from ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
          for (std::string v :
               {std::string("floor"), std::string("cards"), "card-" + std::to_string(first_id + i),
                std::string("2026-01-01T00:00:00.000Z"), body, std::to_string(++seq)}) {
            params.emplace_back(std::move(v));
          }
        }
        db.query(sql +
                     " ON CONFLICT (user_id, collection, id) DO UPDATE SET "
                     "updated_at = excluded.updated_at, body = excluded.body, seq = excluded.seq",
                 params);
      }
    });
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  };
  double first = write(rows, 0);
  double incremental = write(increment, 0);
  std::cout << nlohmann::json{{"rows", rows}, {"first_ms", first}, {"incremental_ms", incremental}}
            << "\n";
  return 0;
}
