#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "http/handler.h"

namespace tovalune::server::http {

// What one connection may take. Connections are served by a few event threads, so a slow or
// idle client costs a socket, not a thread; these limits bound the sockets.
struct ConnectionLimits {
  std::chrono::milliseconds head_deadline{10'000};   // the whole request line and headers
  std::chrono::milliseconds body_deadline{30'000};   // the whole body, once the head is in
  std::chrono::milliseconds idle_deadline{5'000};    // between keep-alive requests
  std::chrono::milliseconds write_deadline{30'000};  // the whole answer
  size_t keep_alive_requests = 100;                  // then the connection is closed
  size_t head_bytes = 16 * 1024;
  size_t per_client_connections = 32;  // open at once from one address
  size_t connections = 1024;           // open at once in all
  size_t threads = 4;                  // event threads
};

// What the server does with each request; called on the event threads.
class Front {
 public:
  virtual ~Front() = default;
  // After the head: an answer that ends the request now (refused, or a preflight), or the
  // largest body to read.
  struct HeadDecision {
    std::optional<Response> answer;
    size_t body_limit = 0;
  };
  virtual HeadDecision check_head(const Request& head) = 0;
  // After the body: the answer, through reply.
  virtual void handle(Request request, Reply reply) = 0;
  // Called on every answer the connection layer makes itself (413 and the like), so that
  // browsers can read them too.
  virtual void decorate(const Request& head, Response& response) = 0;
};

// HTTP/1.1 connections (Boost.Beast on Asio): the deadlines and caps above apply before any
// handler runs.
class Connections {
 public:
  Connections(Front& front, ConnectionLimits limits);
  ~Connections();

  // Binds the address; port 0 picks a free one. Gives the port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop().
  void run();
  void stop();
  bool running() const;

  // Shared with the open connections, which may outlive this object by a moment.
  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tovalune::server::http
