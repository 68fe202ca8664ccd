/*
 * Gives server tests their shared plumbing: a scratch folder, one set of engines, a server on its
 * own thread, raw loopback sockets and small checking helpers. A test builds a RunningServer
 * around an Engines object, then reaches it through client() or through a RawConnection opened on
 * its port. Resources are taken in constructors and released in destructors, so declaration order
 * decides shutdown order.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace tovalune::server::testing {

TempDir::TempDir() {
  std::random_device rd;
  // The process id keeps test programs running side by side apart; the random number separates
  // several folders within one process.
  path = std::filesystem::temp_directory_path() /
         ("tovalune-server-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  // The error_code overload reports failure without a filesystem exception, which must not escape
  // a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

Engines& shared_engines() {
  // Declared before the engines, so the folder exists when they start and, as statics die in
  // reverse order, is removed only after they are gone.
  static TempDir data;
  static Engines engines = [] {
    Config config;
    config.data = data.path;
    config.coach = "offline";
    config.workers = 4;  // several suites start these at once
    return start_engines(config);
  }();
  return engines;
}

RunningServer::RunningServer(Engines& engines, const std::string& host, access::AccessPolicy policy,
                             std::vector<std::string> origins, http::ConnectionLimits limits)
    : server_(engines, std::move(policy), std::move(origins), limits) {
  // Port 0 asks the system for a free port. The real number is stored before the thread starts, so
  // port() and client() have it.
  port_ = server_.bind(host, 0);
  thread_ = std::thread([this] { server_.run(); });
  server_.wait_until_running();
}

RunningServer::~RunningServer() {
  // Stopping must come first: join() waits for run() to return, and destroying a thread that is
  // still joinable would end the program.
  server_.stop();
  thread_.join();
}

httplib::Client RunningServer::client() const {
  // Connects to IPv4 loopback whatever host the server was bound to, so that host has to accept
  // 127.0.0.1.
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30);
  return c;
}

RawConnection::RawConnection(int port, const std::string& source) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  // Only the address is fixed; the zeroed port lets the system pick one. Binding before connect is
  // what makes the server see this source.
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return;
  }
  // Set only once connected, so after any failure fd_ stays -1 and connected() is false.
  fd_ = fd;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // A send may take only part of the bytes, so the loop resumes at done. MSG_NOSIGNAL makes a
    // closed peer an error return instead of a SIGPIPE that would kill the test program.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RawConnection::receive(std::chrono::milliseconds within) {
  std::string out;
  if (fd_ < 0) return out;
  // One deadline covers all reads: with 500 ms allowed and 200 gone, the next poll waits 300, so a
  // trickle of bytes cannot extend it.
  auto until = std::chrono::steady_clock::now() + within;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool RawConnection::closed_within(std::chrono::milliseconds within) {
  // A connection that never opened counts as closed; check connected() where the difference
  // matters.
  if (fd_ < 0) return true;
  auto until = std::chrono::steady_clock::now() + within;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    // Zero is an orderly close and a negative result an error such as a reset; both count. Bytes
    // that arrive meanwhile are discarded.
    if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

int status_within(int port, std::chrono::milliseconds within, const std::string& source) {
  RawConnection c(port, source);
  if (!c.send("GET /v1/status HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n")) return 0;
  std::string answer = c.receive(within);
  // A full answer ends with the status object.
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.back() != '}') return 0;
  // The prefix checked above is nine characters long, so "HTTP/1.1 200 OK" yields "200".
  return std::stoi(answer.substr(9, 3));
}

void expect_refused(const RunningServer& server, const std::string& path,
                    std::span<const RefusedRequest> cases) {
  for (const auto& c : cases) {
    auto res = server.client().Post(path, c.body, c.type);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    // With exceptions off, a body that is not JSON becomes a discarded value, which fails the
    // is_object() check with the case's name.
    nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.name << ": " << res->body;
    EXPECT_NE(body["error"].get<std::string>().find(c.says), std::string::npos)
        << c.name << ": " << res->body;
  }
}

nlohmann::json port_desk_body(const std::string& learner_says) {
  nlohmann::json topic = {
      {"id", "travel-port"},
      {"title", "The ticket office of the port"},
      {"group", "Travel"},
      {"brief",
       "You are at the ticket office of the port of Harbor Town. The boat goes to London "
       "or Farm Island."},
      {"opening", "Ahoy there! The boat leaves soon. Where would you like to go today?"},
      {"goal",
       "Buy a boat ticket to London or Farm Island: say where you want to go, ask the "
       "price, and pay."},
      {"minutes", 2},
      {"voice", "ash"},
      {"character",
       "Old Tom, the ticket seller of the port. He is cheerful, talks about the sea "
       "and the weather, and is in no hurry."},
      {"tickets", {{{"id", "w3"}, {"name", "London"}}, {{"id", "w1"}, {"name", "Farm Island"}}}},
      {"desk", {{"kind", "port"}, {"from", "w2"}}}};
  // The ids here repeat those in the topic: options w3 and w1 are its tickets, and w2 is the
  // desk's starting place. Change them together.
  return {{"topicId", "travel-port"},
          {"travel", {{"kind", "port"}, {"from", "w2"}, {"options", {"w3", "w1"}}}},
          {"level", "B1"},
          {"turns",
           {{{"role", "tutor"}, {"text", topic["opening"]}, {"at", "2026-01-01T10:00:00.000Z"}},
            {{"role", "you"}, {"text", learner_says}, {"at", "2026-01-01T10:00:05.000Z"}}}},
          {"topic", topic},
          {"learner", {{"country", "BR"}, {"age", "adult"}, {"gender", "woman"}}}};
}

int run_command(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system returns a wait status, so the exit code must be unpacked; a command killed by a
  // signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double word_overlap(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return 0;
  // Cell [i][j] holds the longest common subsequence of the first i words of a and the first j of
  // b; row and column 0 stay zero.
  std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      lcs[i][j] =
          a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    }
  }
  // For "a ticket to london" against "ticket london please" the subsequence has 2 words and the
  // longer side 4, giving 0.5.
  return static_cast<double>(lcs[a.size()][b.size()]) /
         static_cast<double>(std::max(a.size(), b.size()));
}

}  // namespace tovalune::server::testing
