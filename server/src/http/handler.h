#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovalune::server::http {

// One request as the route groups see it: no HTTP library's types, so a group can be written
// and tested on its own. Header names are lower case.
struct Request {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", undecoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote_address;

  // The first header of the name (any case), or "".
  std::string header(std::string_view name) const;
  // The Content-Type without its parameters, lower case.
  std::string media_type() const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void set_header(std::string name, std::string value);
  bool has_header(std::string_view name) const;
  std::string header(std::string_view name) const;

  // A body of the given type.
  static Response content(int status, std::string body, std::string type);
  // The API's failure: {"error": text}.
  static Response error(int status, const std::string& text);
  // A full queue: refused at once with a hint of when to try again.
  static Response busy(const std::string& text, int retry_after_seconds = 2);
};

// Answers a request exactly once, from any thread, now or later.
using Reply = std::function<void(Response)>;

// A group of routes mounted on the server under a path prefix. The server has checked
// access, origin, size and deadline limits before a group sees a request. Handlers run on
// the connection threads: anything slow (an engine, an outside service) goes to a work
// pool, and its job calls the reply.
class RouteGroup {
 public:
  virtual ~RouteGroup() = default;

  // The largest body the route accepts, known from the request's head alone (the body is
  // read after); 0 refuses any body.
  virtual size_t body_limit(const Request& head) const = 0;

  // Answers the request through reply; unknown paths get 404 and known paths with another
  // method 405, from the group itself.
  virtual void handle(Request request, Reply reply) = 0;
};

}  // namespace tovalune::server::http
