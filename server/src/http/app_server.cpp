#include "http/app_server.h"

#include <chrono>
#include <map>
#include <thread>

#include "common/text.h"

namespace tovalune::server::http {

struct AppServer::Impl : Front {
  access::AccessPolicy policy;
  std::vector<std::string> origins;
  std::map<std::string, std::shared_ptr<RouteGroup>> mounts;
  Connections connections;

  Impl(Engines& engines, access::AccessPolicy p, std::vector<std::string> o, ConnectionLimits l)
      : policy(std::move(p)), origins(std::move(o)), connections(*this, l) {
    mounts["/v1/"] = std::make_shared<ApiRoutes>(engines);
  }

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
    std::string origin = head.header("origin");
    if (!origin.empty() && !access::origin_allowed(origin, origins)) {
      d.answer = Response::error(403, "forbidden origin");
      return d;
    }
    auto refuse = [&](Response r) {
      decorate(head, r);
      d.answer = std::move(r);
      return d;
    };
    if (head.method == "OPTIONS") {
      Response r;
      r.status = 204;
      r.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      r.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      r.set_header("Access-Control-Max-Age", "600");
      return refuse(std::move(r));
    }
    if (!policy.allows(head.header("authorization"))) {
      return refuse(Response::error(401, "unauthorized"));
    }
    // Bodies are taken as sent: a compressed one would be inflated past every limit.
    std::string encoding = to_lower(collapse_whitespace(head.header("content-encoding")));
    if (!encoding.empty() && encoding != "identity") {
      return refuse(Response::error(
          415, "compressed request bodies (Content-Encoding: " + encoding + ") are not accepted"));
    }
    RouteGroup* group = group_of(head.path);
    if (group == nullptr) return refuse(Response::error(404, "not found"));
    d.body_limit = group->body_limit(head);
    return d;
  }

  void decorate(const Request& head, Response& response) override {
    std::string origin = head.header("origin");
    if (origin.empty() || !access::origin_allowed(origin, origins)) return;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
  }

  void handle(Request request, Reply reply) override {
    RouteGroup* group = group_of(request.path);
    std::string origin = request.header("origin");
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

void AppServer::mount(std::string prefix, std::shared_ptr<RouteGroup> group) {
  impl_->mounts[std::move(prefix)] = std::move(group);
}

int AppServer::bind(const std::string& host, int port) {
  return impl_->connections.bind(host, port);
}

void AppServer::run() { impl_->connections.run(); }

void AppServer::wait_until_running() const {
  while (!impl_->connections.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AppServer::stop() { impl_->connections.stop(); }

}  // namespace tovalune::server::http
