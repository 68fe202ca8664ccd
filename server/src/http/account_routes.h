#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/work_pool.h"
#include "http/handler.h"

namespace tovalune::server::accounts {
class Platform;
struct Caller;
}  // namespace tovalune::server::accounts

namespace tovalune::server::sync {
class SyncService;
}

namespace tovalune::server::http {

// The largest body the platform's pages and API take (forms and small JSON objects).
inline constexpr size_t kMaxAccountBodyBytes = 64 * 1024;

// The learner behind an "Authorization: Bearer" access token of the platform, if it is live.
// Throws DatabaseError when the account store can not be read.
std::optional<accounts::Caller> caller_of(const accounts::Platform& platform,
                                          const std::string& authorization);

// The answer while the account store can not be read (said once on standard error).
Response store_unavailable(const std::exception& e);

// The platform's site, API and keys: the only place that knows both HTTP and the platform.
class AccountRoutes : public RouteGroup {
 public:
  explicit AccountRoutes(accounts::Platform& platform) : platform_(platform) {}
  size_t body_limit(const Request& head) const override;
  void handle(Request request, Reply reply) override;

 private:
  accounts::Platform& platform_;
};

// A learner's own data under /v1 ("/v1/me", "/v1/sync"): only with the learner's access
// token, which the server's head check has already looked at and which alone names the
// learner. Without a sync service, /v1/sync is not served.
class LearnerRoutes : public RouteGroup {
 public:
  LearnerRoutes(accounts::Platform& platform, sync::SyncService* sync);
  size_t body_limit(const Request& head) const override;
  void handle(Request request, Reply reply) override;

 private:
  void handle_sync(Request request, const std::string& user_id, Reply reply);

  accounts::Platform& platform_;
  sync::SyncService* sync_;
  // Store work (a transaction of up to 500 documents) stays off the connection threads.
  std::unique_ptr<WorkPool<NoEngine>> store_calls_;
};

// The built front end as the web page variant of the app, on the same origin as its
// "/auth/..." endpoints. Only files inside the folder are served.
class SiteRoutes : public RouteGroup {
 public:
  explicit SiteRoutes(std::filesystem::path root);
  size_t body_limit(const Request&) const override { return 0; }
  void handle(Request request, Reply reply) override;

 private:
  std::filesystem::path root_;
};

}  // namespace tovalune::server::http
