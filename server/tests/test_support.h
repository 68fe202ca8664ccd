#pragma once
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "access/access.h"
#include "engines.h"
#include "http/app_server.h"

namespace tovalune::server::testing {

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

// The real engines (espeak-ng, PocketSphinx, the offline coach), started once for the
// whole test program because the model takes a moment to load.
Engines& shared_engines();

// The real server on a free port, serving on its own thread until destroyed.
class RunningServer {
 public:
  RunningServer(Engines& engines, const std::string& host = "127.0.0.1",
                access::AccessPolicy policy = access::AccessPolicy(true, {}),
                std::vector<std::string> origins = {}, http::ConnectionLimits limits = {});
  ~RunningServer();
  httplib::Client client() const;
  int port() const { return port_; }

 private:
  http::AppServer server_;
  int port_ = 0;
  std::thread thread_;
};

// A raw TCP connection to the server on loopback from the given source address (any of
// 127.0.0.0/8), so a test can play clients the HTTP client library would not be.
class RawConnection {
 public:
  RawConnection(int port, const std::string& source = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  // False when the server has closed or reset the connection.
  bool send(const std::string& bytes);
  // What arrives within the time (until the server closes, or the time is up).
  std::string receive(std::chrono::milliseconds within);
  // Whether the server closes the connection within the time.
  bool closed_within(std::chrono::milliseconds within);
  bool connected() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// GET /v1/status from the source address: its status code, or 0 when no full answer came
// within the time.
int status_within(int port, std::chrono::milliseconds within,
                  const std::string& source = "127.0.0.1");

// A request the server must refuse: the status it gets and a piece of its error text.
struct RefusedRequest {
  const char* name;
  std::string body;
  const char* type;  // Content-Type
  int status;
  const char* says;
};

// Posts each body to the path and checks that it is refused as the case says, with a
// JSON error.
void expect_refused(const RunningServer& server, const std::string& path,
                    std::span<const RefusedRequest> cases);

// A coach topic as the client sends it: the port's ticket office of Harbor Town.
nlohmann::json port_desk_body(const std::string& learner_says);

// How much of one word sequence the other has, in order: the longest common subsequence of
// words over the longer of the two (1 for the same words, 0 for none in common).
double word_overlap(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Runs a command and gives its exit status.
int run_command(const std::string& command);

}  // namespace tovalune::server::testing
