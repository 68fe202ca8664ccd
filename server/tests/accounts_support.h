#pragma once
#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "accounts/platform.h"
#include "engines.h"
#include "http/app_server.h"
#include "store/sync_store.h"
#include "sync/sync_service.h"
#include "test_support.h"

namespace tovalune::server::testing {

// The URL of a fresh, empty PostgreSQL database on a server started for this test program
// by scripts/postgres-for-tests.sh, or nullopt (with the reason) when none can be started.
std::optional<std::string> fresh_postgres_database(std::string* why_not);

// Opens the platform's store on the named engine ("sqlite" in the folder, or
// "postgresql"); null, with the reason, when PostgreSQL is not installed here.
std::unique_ptr<accounts::Database> open_store(const std::string& engine, const TempDir& dir,
                                               std::string* why_not);

// Opens a sync store on the named engine, as open_store does.
std::unique_ptr<store::SyncStore> open_sync_store(const std::string& engine, const TempDir& dir,
                                                  std::string* why_not);

// A clock the tests move forward by hand.
struct TestClock {
  std::atomic<int64_t> ms{1'900'000'000'000};
  void advance_seconds(int64_t s) { ms += s * 1000; }
};

// The real server with the platform mounted, on a free loopback port, with its API's
// engines off (they are not what these tests are about).
class PlatformServer {
 public:
  // `loopback_only` false: the API behaves as on a public address (tokens needed). With a
  // sync store, /v1/sync is served too.
  PlatformServer(std::unique_ptr<accounts::Database> db, const TempDir& dir, TestClock& clock,
                 bool loopback_only = true, std::unique_ptr<store::SyncStore> sync = nullptr);
  ~PlatformServer();
  httplib::Client client() const;
  accounts::Platform& platform() { return *platform_; }
  sync::SyncService* sync() { return sync_.get(); }
  // The sync service's store, for a test that looks into it or breaks it.
  store::SyncStore* documents() { return documents_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  Engines engines_;
  std::unique_ptr<http::AppServer> server_;
  store::SyncStore* documents_ = nullptr;
  std::unique_ptr<sync::SyncService> sync_;
  std::unique_ptr<accounts::Platform> platform_;
  int port_ = 0;
  std::thread thread_;
};

// A browser's view of the sign-in site: keeps its cookies.
struct Browser {
  const PlatformServer& server;
  std::map<std::string, std::string> cookies;

  httplib::Result get(const std::string& path);
  httplib::Result post_form(const std::string& path, const httplib::Params& fields,
                            const std::string& origin = "");
  std::string cookie_header() const;
  void keep_cookies(const httplib::Result& res);
};

// Signs up on the instance's sign-in site as the app does (PKCE) and gives the access token.
std::string sign_up_for_access_token(const PlatformServer& server,
                                     const accounts::NewInstance& instance,
                                     const std::string& email);

// The value of a hidden input in a page, or "".
std::string hidden_value(const std::string& html, const std::string& name);
// A query parameter of a URL, decoded, or "".
std::string query_value(const std::string& url, const std::string& name);

}  // namespace tovalune::server::testing
