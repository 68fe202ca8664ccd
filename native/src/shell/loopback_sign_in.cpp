#include "shell/loopback_sign_in.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tovalune::shell {

namespace {

// The page's HTML, shared by the answer and the size check below.
#define TOVALUNE_SIGNED_IN_BODY \
  R"(<!doctype html><html lang="en"><meta charset="utf-8"><title>Tovalune</title><body style="margin:0;height:100vh;display:grid;place-items:center;background:#14162b;color:#fff;font:700 20px system-ui,sans-serif;text-align:center"><div><p style="font-size:34px;color:#ffb020;margin:0 0 12px">Tovalune</p><p style="margin:0">You are signed in. Go back to the app.</p><p style="margin:8px 0 0;color:#a9abc4;font-weight:500">You can close this tab.</p></div></body></html>)"
// Exists to be measured: the 465 checked below is also typed into the Content-Length of kPage. A
// change to the page text needs both numbers changed, or the browser would wait for missing bytes
// or cut the page short.
constexpr std::string_view kPageBody = TOVALUNE_SIGNED_IN_BODY;
static_assert(kPageBody.size() == 465);

constexpr std::string_view kPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 465\r\n"
    "Connection: close\r\n\r\n" TOVALUNE_SIGNED_IN_BODY;
#undef TOVALUNE_SIGNED_IN_BODY

constexpr std::string_view kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// The four parts are 24 + 19 + 19 + 2 = 64 bytes, each \r\n counting as two.
static_assert(kNotFound.size() == 64);

std::string system_text(int error) { return std::strerror(error); }

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// Write failures are ignored: the browser may already have gone.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole process. A send may also take only part of the bytes, so the loop goes on with the
    // rest.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Closes its descriptor at scope end, which covers each `continue`, `return` and throw in wait. A
// negative value, as a failed accept gives, is left alone. Do not copy one: both copies would
// close the same number.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// One read of at most 4096 bytes, with the read time-out; nullopt when it failed.
std::optional<std::string> read_once(int fd, std::chrono::milliseconds limit) {
  // A receive time-out has effect only on a blocking socket, so the flag is cleared whatever state
  // accept left it in.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return std::nullopt;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  // The microseconds hold only the rest below a second: 1500 ms becomes 1 s and 500000 µs. A limit
  // of 0 would mean no time-out at all.
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) return std::nullopt;
  // The answer is small, but a peer that never reads must not hold the wait either.
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::vector<char> buffer(4096);
  ssize_t n = 0;
  do {
    n = ::recv(fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  // A time-out also ends up here, as EAGAIN. A peer that closed without sending gives n == 0 and
  // so an empty string, which judge_request answers with Close.
  if (n < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

const std::string_view kSignedInPage = kPage;
const std::string_view kNotFoundAnswer = kNotFound;

bool is_sign_in_address(const std::string& url) {
  if (url.starts_with("https://")) return true;
  if (!url.starts_with("http://")) return false;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr) return false;
  const std::string_view name = host;
  return name == "127.0.0.1" || name == "::1" || g_ascii_strcasecmp(host, "localhost") == 0;
}

RequestVerdict judge_request(std::string_view first_read) {
  // Invalid bytes become U+FFFD, so the path handed on is valid UTF-8. The views below point into
  // `text`, which must outlive them.
  gchar* valid = g_utf8_make_valid(first_read.data(), static_cast<gssize>(first_read.size()));
  std::string text = valid;
  g_free(valid);
  std::string_view line = text;
  if (auto end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);

  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Stops after two words: "GET /auth?code=1 HTTP/1.1" yields "GET" and "/auth?code=1", and the
  // HTTP version is not looked at.
  while (i < line.size() && words.size() < 2) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() < 2 || words[0] != "GET") return {RequestVerdict::Kind::Close, {}};
  const std::string_view path = words[1];
  // "/auth?code=abc&state=x" ends the wait, and so does an "error=" answer, as a refused sign-in
  // must not run into the time limit. "/favicon.ico" or a bare "/auth" gets the 404 and the wait
  // goes on.
  if (path.size() >= 6 && path.starts_with("/auth?") &&
      (path.find("code=") != std::string_view::npos ||
       path.find("error=") != std::string_view::npos)) {
    return {RequestVerdict::Kind::SignedIn, std::string(path)};
  }
  return {RequestVerdict::Kind::NotFound, {}};
}

// The destructor does not run when a constructor throws, so each failure after socket() closes fd_
// itself. errno is saved first because close may change it.
LoopbackListener::LoopbackListener(std::uint16_t port) {
  auto fail = [port](int error) {
    return SignInError("the sign-in can not listen on port " + std::to_string(port) + ": " +
                       system_text(error));
  };
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw fail(errno);
  // A port left in TIME_WAIT by the last sign-in can be taken again at once; a port another
  // socket listens on still cannot.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(fd_, 16) < 0) {
    const int error = errno;
    ::close(fd_);
    throw fail(error);
  }
  socklen_t size = sizeof address;
  // Reads back the port really bound; for port 0 the system chose it just now.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) < 0) {
    const int error = errno;
    ::close(fd_);
    throw fail(error);
  }
  port_ = ntohs(address.sin_port);
  // Without O_NONBLOCK accept4 would sleep until a connection came, and wait could not notice
  // cancellation or the limit.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd_);
    throw SignInError(system_text(error));
  }
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::optional<std::string> LoopbackListener::wait(const std::atomic<bool>& cancelled,
                                                  const WaitTimes& times) const {
  // A steady clock, so setting the system time neither shortens nor stretches the limit.
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    if (cancelled.load() || std::chrono::steady_clock::now() - start >= times.limit) {
      return std::nullopt;
    }
    Fd client{::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)};
    if (client.fd < 0) {
      const int error = errno;
      // These errors concern a single attempt, not the listener. ECONNABORTED, for one, is a peer
      // that left before it was accepted.
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) {
        // Nothing waiting yet: sleep until a connection comes or the poll interval passed.
        pollfd ready{fd_, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(times.poll.count()));
        continue;
      }
      throw SignInError(system_text(error));
    }
    auto bytes = read_once(client.fd, times.read);
    // A connection that sends nothing holds up the others for at most times.read, then is dropped.
    if (!bytes) continue;
    RequestVerdict verdict = judge_request(*bytes);
    switch (verdict.kind) {
      case RequestVerdict::Kind::Close:
        break;
      case RequestVerdict::Kind::NotFound:
        write_all(client.fd, kNotFound);
        break;
      case RequestVerdict::Kind::SignedIn:
        write_all(client.fd, kPage);
        // Built from the bound port, not from the request's Host header.
        return "http://127.0.0.1:" + std::to_string(port_) + verdict.path;
    }
  }
}

std::optional<std::string> loopback_sign_in(
    const std::string& url, std::uint16_t port,
    const std::function<void(const std::string& url)>& open_browser,
    const std::atomic<bool>& cancelled, const WaitTimes& times,
    const std::function<void(std::uint16_t bound)>& on_listening) {
  // Must come before open_browser. If opening throws, unwinding closes the socket and frees the
  // port.
  LoopbackListener listener(port);
  if (on_listening) on_listening(listener.port());
  try {
    open_browser(url);
  } catch (const std::exception& e) {
    throw SignInError(std::string("the browser did not open: ") + e.what());
  }
  return listener.wait(cancelled, times);
}

}  // namespace tovalune::shell
