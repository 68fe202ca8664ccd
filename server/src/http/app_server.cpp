/*
 * Decides from a request's head whether it may go on, and hands accepted requests to the route
 * group with the longest matching prefix. The connection layer calls check_head before it reads a
 * body, then handle with the complete request; decorate adds CORS headers to answers that no route
 * group gave. The event threads read the mounts, the origins and the platform pointer without a
 * lock, so mounting has to be finished before run().
 */
#include "http/app_server.h"

#include <chrono>
#include <map>
#include <thread>

#include "accounts/platform.h"
#include "common/text.h"
#include "http/account_routes.h"

namespace tovalune::server::http {

struct AppServer::Impl : Front {
  access::AccessPolicy policy;
  std::vector<std::string> origins;
  std::map<std::string, std::shared_ptr<RouteGroup>> mounts;
  accounts::Platform* platform = nullptr;
  // Declared last so that it is destroyed first: its shutdown still completes handlers, and the
  // route groups and origins must be there until that is over.
  Connections connections;

  Impl(Engines& engines, access::AccessPolicy p, std::vector<std::string> o, ConnectionLimits l)
      : policy(std::move(p)), origins(std::move(o)), connections(*this, l) {
    mounts["/v1/"] = std::make_shared<ApiRoutes>(engines);
  }

  // Gives a pointer borrowed from mounts, or null. With "/", "/v1/" and "/v1/me" mounted, the path
  // "/v1/me" matches all three, and the length 6 wins over 4 and 1.
  RouteGroup* group_of(const std::string& path) const {
    RouteGroup* found = nullptr;
    size_t longest = 0;
    for (const auto& [prefix, group] : mounts) {
      if (path.starts_with(prefix) && prefix.size() >= longest) {
        found = group.get();
        longest = prefix.size();
      }
    }
    return found;
  }

  // CORS for the app's pages, then access, then what the route takes; before every body.
  HeadDecision check_head(const Request& head) override {
    HeadDecision d;
    // Bodies are taken as sent: a compressed one would be inflated past every limit.
    std::string encoding = to_lower(collapse_whitespace(head.header("content-encoding")));
    if (!encoding.empty() && encoding != "identity") {
      d.answer = Response::error(
          415, "compressed request bodies (Content-Encoding: " + encoding + ") are not accepted");
      if (!is_platform(head.path)) decorate(head, *d.answer);
      return d;
    }
    // The sign-in site and its API are public and answer for themselves, origins included.
    if (is_platform(head.path)) {
      // The group is used without a null check, so each path that the platform owns needs a prefix
      // in mount_accounts.
      d.body_limit = group_of(head.path)->body_limit(head);
      return d;
    }
    std::string origin = head.header("origin");
    // Clients other than browsers mostly send no Origin and pass here. The 403 goes out without
    // CORS headers, so a page of a foreign origin can not read it.
    if (!origin.empty() && !access::origin_allowed(origin, origins)) {
      d.answer = Response::error(403, "forbidden origin");
      return d;
    }
    // Decorated because a browser hides even the status of a refusal from the page when the CORS
    // headers are missing.
    auto refuse = [&](Response r) {
      decorate(head, r);
      d.answer = std::move(r);
      return d;
    };
    // A browser's preflight carries no Authorization header, so it has to be answered before the
    // access checks. The browser may reuse the answer for 600 s.
    if (head.method == "OPTIONS") {
      Response r;
      r.status = 204;
      r.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      r.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      r.set_header("Access-Control-Max-Age", "600");
      return refuse(std::move(r));
    }
    std::string authorization = head.header("authorization");
    bool learner_data = is_learner_data(head.path);
    // A live access token of the platform opens the API as the server's own tokens do.
    std::optional<accounts::Caller> caller;
    // The account store is asked only when its answer matters: a request that the policy already
    // allows goes through without it, unless it is for learner data.
    if (platform != nullptr && (learner_data || !policy.allows(authorization))) {
      try {
        caller = caller_of(*platform, authorization);
      } catch (const accounts::DatabaseError& e) {
        return refuse(store_unavailable(e));
      }
    }
    if (!policy.allows(authorization) && !learner_data && !caller) {
      return refuse(Response::error(401, "unauthorized"));
    }
    // A learner's own data needs the learner's access token, on loopback too.
    if (learner_data && !caller) {
      return refuse(
          Response::error(401, platform ? "sign in first" : "sign-in is off on this server"));
    }
    // Looked up after the access checks, so a caller without access gets 401 for an unknown path
    // and not 404.
    RouteGroup* group = group_of(head.path);
    if (group == nullptr) return refuse(Response::error(404, "not found"));
    d.body_limit = group->body_limit(head);
    return d;
  }

  bool is_platform(const std::string& path) const {
    return platform != nullptr && accounts::Platform::owns(path);
  }

  static bool is_learner_data(const std::string& path) {
    return path == "/v1/me" || path == "/v1/sync" || path.starts_with("/v1/sync/");
  }

  // Setting the platform also switches on is_platform and the token lookup in check_head. The
  // prefixes of one kind share a single group object.
  void mount_accounts(accounts::Platform& p, const std::string& site_dir, sync::SyncService* sync) {
    platform = &p;
    auto platform_routes = std::make_shared<AccountRoutes>(p);
    for (const char* prefix : {"/s/", "/api/v1/", "/auth/", "/.well-known/jwks.json"}) {
      mounts[prefix] = platform_routes;
    }
    auto learner_routes = std::make_shared<LearnerRoutes>(p, sync);
    mounts["/v1/me"] = learner_routes;
    mounts["/v1/sync"] = learner_routes;
    // The shortest prefix of all: it takes just the paths that no other mount claims. Without a
    // folder those paths end in 404.
    if (!site_dir.empty()) mounts["/"] = std::make_shared<SiteRoutes>(site_dir);
  }

  // Echoes the one origin that asked, and Vary keeps a cache from giving that answer to a page of
  // another origin.
  void decorate(const Request& head, Response& response) override {
    if (is_platform(head.path)) return;
    std::string origin = head.header("origin");
    if (origin.empty() || !access::origin_allowed(origin, origins)) return;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
  }

  void handle(Request request, Reply reply) override {
    RouteGroup* group = group_of(request.path);
    // Copied before the request is moved away, since the reply may run much later. It needs no
    // second look at the list: check_head has turned away foreign origins on these paths.
    std::string origin = is_platform(request.path) ? "" : request.header("origin");
    Reply decorated = [this, origin, reply](Response r) {
      if (!origin.empty()) {
        r.set_header("Access-Control-Allow-Origin", origin);
        r.set_header("Vary", "Origin");
      }
      reply(std::move(r));
    };
    if (group == nullptr) return decorated(Response::error(404, "not found"));
    group->handle(std::move(request), std::move(decorated));
  }
};

AppServer::AppServer(Engines& engines, access::AccessPolicy policy,
                     std::vector<std::string> origins, ConnectionLimits limits)
    : impl_(std::make_unique<Impl>(engines, std::move(policy), std::move(origins), limits)) {}

AppServer::~AppServer() { stop(); }

// A prefix that is already mounted gets the new group in place of the old one.
void AppServer::mount(std::string prefix, std::shared_ptr<RouteGroup> group) {
  impl_->mounts[std::move(prefix)] = std::move(group);
}

int AppServer::bind(const std::string& host, int port) {
  return impl_->connections.bind(host, port);
}

void AppServer::run() { impl_->connections.run(); }

void AppServer::mount_accounts(accounts::Platform& platform, const std::string& site_dir,
                               sync::SyncService* sync) {
  impl_->mount_accounts(platform, site_dir, sync);
}

// Polls every millisecond and has no time limit, so run() must be under way on another thread.
void AppServer::wait_until_running() const {
  while (!impl_->connections.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AppServer::stop() { impl_->connections.stop(); }

}  // namespace tovalune::server::http
