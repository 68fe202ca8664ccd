#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "http/handler.h"

namespace tovalune::server::accounts {
class Platform;
struct Caller;
}  // namespace tovalune::server::accounts

namespace tovalune::server::http {

// The largest body the platform's pages and API take (forms and small JSON objects).
inline constexpr size_t kMaxAccountBodyBytes = 64 * 1024;

// The learner behind an "Authorization: Bearer" access token of the platform, if it is live.
std::optional<accounts::Caller> caller_of(const accounts::Platform& platform,
                                          const std::string& authorization);

// The platform's site, API and keys: the only place that knows both HTTP and the platform.
class AccountRoutes : public RouteGroup {
 public:
  explicit AccountRoutes(accounts::Platform& platform) : platform_(platform) {}
  size_t body_limit(const Request& head) const override;
  void handle(Request request, Reply reply) override;

 private:
  accounts::Platform& platform_;
};

// A learner's own data under /v1 ("/v1/me", "/v1/sync..."): only with the learner's access
// token, which the server's head check has already looked at.
class LearnerRoutes : public RouteGroup {
 public:
  explicit LearnerRoutes(accounts::Platform& platform) : platform_(platform) {}
  size_t body_limit(const Request& head) const override;
  void handle(Request request, Reply reply) override;

 private:
  accounts::Platform& platform_;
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
