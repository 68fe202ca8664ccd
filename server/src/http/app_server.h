#pragma once
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "engines.h"
#include "http/api_routes.h"
#include "http/connections.h"
#include "http/handler.h"

namespace tovalune::server::accounts {
class Platform;
}
namespace tovalune::server::sync {
class SyncService;
}

namespace tovalune::server::http {

// The API over HTTP: access, CORS and the connection limits in front of the route groups.
class AppServer {
 public:
  AppServer(Engines& engines, access::AccessPolicy policy, std::vector<std::string> origins,
            ConnectionLimits limits = {});
  ~AppServer();

  // Mounts a group of routes under a path prefix ("/v1/accounts/"); the longest matching
  // prefix takes a request. The API itself is mounted under "/v1/". Call before run().
  void mount(std::string prefix, std::shared_ptr<RouteGroup> group);

  // Binds the address; port 0 picks a free one. Gives the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop() is called.
  void run();
  void stop();
  // Serves the account platform's site and API beside the application API, and checks its
  // access tokens on the API; with a folder, serves it as the web page variant of the app;
  // with a sync service, serves /v1/sync and lets DELETE /v1/me remove the learner's data.
  // Call before run(); the platform and the service must outlive the server.
  void mount_accounts(accounts::Platform& platform, const std::string& site_dir = "",
                      sync::SyncService* sync = nullptr);
  // Waits until run() accepts connections (a stop() before that would be lost).
  void wait_until_running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovalune::server::http
