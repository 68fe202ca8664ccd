#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "shell/loopback_sign_in.h"
#include "shell/sign_in_policy.h"

namespace {

using namespace tovalune::shell;
using namespace std::chrono_literals;

// A browser's side of one connection: sends the parts (pausing between them), then reads the
// answer to its end.
std::string browse(std::uint16_t port, const std::vector<std::string>& parts) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The listener is bound before any wait starts, so the kernel takes this connection even if
  // nobody has called accept yet.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Three seconds without an answer end the read loop, so a silent listener gives a failed
  // comparison and not a hanging test.
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The pause makes the next part arrive in a separate read. The listener may have answered and
    // closed by then; MSG_NOSIGNAL turns the resulting SIGPIPE, which would kill the test process,
    // into an ignored error.
    if (i > 0) std::this_thread::sleep_for(300ms);
    ::send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL);
  }
  std::string answer;
  char buffer[1024];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
  ::close(fd);
  return answer;
}

const std::string kCode = "GET /auth?code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// One wait for a sign-in, already running on its own thread once the constructor returns. A test
// plays the browser against listener.port(), or sets cancelled, and then reads result.
struct Wait {
  // Port 0 lets the kernel choose a free port, so tests do not collide; port() tells which one it
  // was.
  LoopbackListener listener{0};
  std::atomic<bool> cancelled{false};
  // Must stay the last member. It is destroyed first, and the destructor of a future from
  // std::async blocks until the task ends, so the listener and the flag outlive the thread that
  // uses them. For the same reason a test that leaves early stays here until the wait ends by
  // itself.
  std::future<std::optional<std::string>> result;

  explicit Wait(WaitTimes times = {}) {
    // launch::async forces a thread. A deferred task would start only in get(), and browse would
    // talk to a listener that nobody serves. The times are copied because the parameter is gone
    // when the task runs.
    result =
        std::async(std::launch::async, [this, times] { return listener.wait(cancelled, times); });
  }
  std::string prefix() const { return "http://127.0.0.1:" + std::to_string(listener.port()); }
};

TEST(LoopbackSignIn, AnswerBytesAreExact) {
  const auto head_end = kSignedInPage.find("\r\n\r\n");
  EXPECT_EQ(kSignedInPage.substr(0, head_end + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 465\r\n"
            "Connection: close\r\n\r\n");
  // The header states a fixed length, so any edit of the page's text must change that number too.
  // A larger number would keep the browser waiting, a smaller one would cut the page.
  EXPECT_EQ(kSignedInPage.size() - head_end - 4, 465u);
  EXPECT_TRUE(kSignedInPage.substr(head_end + 4).starts_with(R"(<!doctype html><html lang="en">)"));
  EXPECT_TRUE(kSignedInPage.ends_with("You can close this tab.</p></div></body></html>"));
  EXPECT_EQ(kNotFoundAnswer,
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(kNotFoundAnswer.size(), 64u);
}

TEST(LoopbackSignIn, RequestLinesAreJudged) {
  using K = RequestVerdict::Kind;
  // The method must be exactly GET, or the connection is closed without an answer. After that the
  // target counts: /auth with a code or an error ends the sign-in, anything else is a 404 with an
  // empty path. Tabs and repeated blanks separate words, the HTTP version may be missing, and a
  // byte that is not valid UTF-8 comes out as U+FFFD.
  const std::vector<std::tuple<std::string, K, std::string>> cases = {
      {"GET /auth?code=abc HTTP/1.1\r\nHost: x\r\n\r\n", K::SignedIn, "/auth?code=abc"},
      {"GET /auth?error=access_denied HTTP/1.1\r\n", K::SignedIn, "/auth?error=access_denied"},
      {"GET /auth?state=1&code=z%20y HTTP/1.1", K::SignedIn, "/auth?state=1&code=z%20y"},
      {"GET\t /auth?code=1 \t HTTP/1.1\r\n", K::SignedIn, "/auth?code=1"},
      {"GET /auth?code=1\n", K::SignedIn, "/auth?code=1"},
      {"GET /auth?code=\xff HTTP/1.1\r\n", K::SignedIn, "/auth?code=\xef\xbf\xbd"},
      {"GET /favicon.ico HTTP/1.1\r\n", K::NotFound, ""},
      {"GET /auth HTTP/1.1\r\n", K::NotFound, ""},
      {"GET /auth?state=1 HTTP/1.1\r\n", K::NotFound, ""},
      {"GET /authx?code=1 HTTP/1.1\r\n", K::NotFound, ""},
      {"GET /x?/auth?code=1 HTTP/1.1\r\n", K::NotFound, ""},
      // Only the first line counts.
      {"GET / HTTP/1.1\r\nX: /auth?code=1\r\n", K::NotFound, ""},
      {"POST /auth?code=abc HTTP/1.1\r\n", K::Close, ""},
      {"get /auth?code=abc HTTP/1.1\r\n", K::Close, ""},
      {"GET\r\n", K::Close, ""},
      {"", K::Close, ""},
      {"\r\nGET /auth?code=1 HTTP/1.1\r\n", K::Close, ""},
  };
  for (const auto& [request, kind, path] : cases) {
    RequestVerdict verdict = judge_request(request);
    EXPECT_EQ(verdict.kind, kind) << request;
    EXPECT_EQ(verdict.path, path) << request;
  }
}

TEST(LoopbackSignIn, EachRequestGetsItsAnswerOverARealSocket) {
  Wait wait;
  // {request, answer}; the wait goes on after each of them.
  const std::vector<std::pair<std::string, std::string_view>> going_on = {
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", kNotFoundAnswer},
      {"GET /auth HTTP/1.1\r\n\r\n", kNotFoundAnswer},
      {"GET /auth?state=1 HTTP/1.1\r\n\r\n", kNotFoundAnswer},
      {"HEAD /auth?code=abc HTTP/1.1\r\n\r\n", kNotFoundAnswer.substr(0, 0)},
      {"POST /auth?code=abc HTTP/1.1\r\n\r\n", kNotFoundAnswer.substr(0, 0)},
  };
  for (const auto& [request, answer] : going_on) {
    EXPECT_EQ(browse(wait.listener.port(), {request}), answer) << request;
    // A zero wait only asks whether the result is there yet: timeout means that the listener is
    // still waiting after this answer.
    EXPECT_EQ(wait.result.wait_for(0ms), std::future_status::timeout) << request;
  }
  EXPECT_EQ(browse(wait.listener.port(), {kCode}), kSignedInPage);
  // The result is the whole address, with the scheme, host and port put back before the path that
  // the request line gave.
  EXPECT_EQ(wait.result.get(), wait.prefix() + "/auth?code=abc");
}

TEST(LoopbackSignIn, AnErrorRedirectEndsTheWaitToo) {
  Wait wait;
  EXPECT_EQ(browse(wait.listener.port(), {"GET /auth?error=access_denied HTTP/1.1\r\n\r\n"}),
            kSignedInPage);
  // A refusal by the user is a result as well. The caller gets the address with the error in it
  // instead of waiting for the time limit.
  EXPECT_EQ(wait.result.get(), wait.prefix() + "/auth?error=access_denied");
}

TEST(LoopbackSignIn, ASplitRequestIsJudgedOnItsFirstRead) {
  // Only the read time-out is shortened; the overall limit keeps its default.
  Wait wait(WaitTimes{.read = 300ms});
  // The code comes in a second packet, after the listener answered the first one.
  EXPECT_EQ(browse(wait.listener.port(), {"GET /auth?co"}), kNotFoundAnswer);
  EXPECT_EQ(wait.result.wait_for(0ms), std::future_status::timeout);
  // A connection that sends nothing is closed after the read time-out; the wait goes on.
  EXPECT_EQ(browse(wait.listener.port(), {}), "");
  EXPECT_EQ(wait.result.wait_for(0ms), std::future_status::timeout);
  // The first part already holds the complete target, and the judgement does not need the HTTP
  // version, so the sign-in succeeds before the rest arrives.
  EXPECT_EQ(browse(wait.listener.port(), {"GET /auth?code=1", " HTTP/1.1\r\n\r\n"}), kSignedInPage);
  EXPECT_EQ(wait.result.get(), wait.prefix() + "/auth?code=1");
}

TEST(LoopbackSignIn, CancelEndsTheWaitAtTheNextPoll) {
  Wait wait;
  // Gives the thread time to be inside its wait, so that the flag is noticed there and not at the
  // start.
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  wait.cancelled = true;
  EXPECT_EQ(wait.result.wait_for(1s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 80ms + 120ms);
  // A cancelled wait ends with nullopt, the same answer as a time limit, and not with an
  // exception.
  EXPECT_EQ(wait.result.get(), std::nullopt);
}

TEST(LoopbackSignIn, TheTimeLimitEndsTheWaitWithNothing) {
  Wait wait(WaitTimes{.limit = 300ms});
  EXPECT_EQ(browse(wait.listener.port(), {"GET /favicon.ico HTTP/1.1\r\n\r\n"}), kNotFoundAnswer);
  // The answered favicon request is no result, so the wait runs out and gives nothing.
  EXPECT_EQ(wait.result.get(), std::nullopt);
}

TEST(LoopbackSignIn, ThePortIsFreeAgainAfterASignIn) {
  std::uint16_t port = 0;
  {
    Wait wait;
    port = wait.listener.port();
    // A second sign-in cannot take the port while the first listens.
    try {
      // The error text holds the system's own words for the failed bind, so it reaches the user
      // with the port and the reason.
      LoopbackListener again(port);
      FAIL() << "the port was bound twice";
    } catch (const SignInError& e) {
      EXPECT_EQ(std::string(e.what()), "the sign-in can not listen on port " +
                                           std::to_string(port) + ": Address already in use");
    }
    EXPECT_EQ(browse(port, {kCode}), kSignedInPage);
    EXPECT_TRUE(wait.result.get().has_value());
  }
  // The connection just served may still linger in TIME_WAIT on this port. A plain bind fails in
  // that state; SO_REUSEADDR is what allows it on Linux, without letting two sockets listen at
  // once.
  LoopbackListener after(port);
  EXPECT_EQ(after.port(), port);
}

TEST(LoopbackSignIn, TheBrowserOpensOnceTheListenerIsBound) {
  std::atomic<bool> cancelled{false};
  std::uint16_t bound = 0;
  std::string opened;
  std::thread browser;
  // The order of the calls matters: the port is reported first, then the browser is opened, then
  // the wait begins. The opener therefore has to return at once, which is why browse runs on its
  // own thread; called directly it would wait for an answer that nobody gives yet.
  auto address = loopback_sign_in(
      "https://accounts.example/s/1/sign-in?x=1", 0,
      [&](const std::string& url) {
        opened = url;
        browser = std::thread([&bound] { browse(bound, {kCode}); });
      },
      cancelled, {}, [&bound](std::uint16_t port) { bound = port; });
  // The thread must be joined before it is destroyed, or its destructor would end the process.
  browser.join();
  EXPECT_EQ(opened, "https://accounts.example/s/1/sign-in?x=1");
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(bound) + "/auth?code=abc");
  LoopbackListener after(bound);  // closed when the sign-in returned
}

TEST(LoopbackSignIn, ABrowserThatDoesNotOpenIsSaid) {
  std::atomic<bool> cancelled{false};
  std::uint16_t bound = 0;
  try {
    loopback_sign_in(
        "https://a.example/", 0,
        [](const std::string&) { throw std::runtime_error("xdg-open: exited with code 3"); },
        cancelled, {}, [&bound](std::uint16_t port) { bound = port; });
    FAIL();
  } catch (const SignInError& e) {
    EXPECT_STREQ(e.what(), "the browser did not open: xdg-open: exited with code 3");
  }
  // The port must be free again after a failure too, or the next try could not listen.
  LoopbackListener after(bound);
}

TEST(SignInPolicy, OnlyHttpsOrThisMachinesHttpIsASignInPage) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://accounts.zarvo.in/s/1/sign-in", true},
      {"http://127.0.0.1:8787/s/1/sign-in", true},
      {"http://[::1]:8787/s/1", true},
      {"http://localhost:8787/", true},
      {"http://LOCALHOST/", true},
      {"http://accounts.zarvo.in/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"http://localhost.evil.example/", false},
      {"HTTPS://accounts.zarvo.in/", false},
      {"ftp://127.0.0.1/", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(is_sign_in_address(url), ok) << url;
}

TEST(SignInPolicy, TheCallbackSchemeIsTakenAndEverythingElseFollowed) {
  using N = SignInNavigation;
  // Only the part before the first colon is compared, without regard to case, so tovalune:auth is
  // taken without slashes. A callback address inside a query, or a scheme that merely begins with
  // the same letters, is followed like any other page.
  const std::vector<std::tuple<std::string, std::string, N>> cases = {
      {"tovalune://auth?code=abc&state=x", "tovalune", N::Take},
      {"tovalune://auth?error=access_denied", "tovalune", N::Take},
      {"TOVALUNE://auth?code=1", "tovalune", N::Take},
      {"tovalune:auth", "tovalune", N::Take},
      {"https://accounts.zarvo.in/s/1/sign-in", "tovalune", N::Follow},
      {"https://accounts.zarvo.in/?next=tovalune://auth", "tovalune", N::Follow},
      {"tovalunex://auth?code=1", "tovalune", N::Follow},
      {"tovalune-app://app/index.html", "tovalune", N::Follow},
      {"about:blank", "tovalune", N::Follow},
      {"http://127.0.0.1:8787/s/1", "tovalune", N::Follow},
      // A web scheme is never a callback, or the first page would end the sign-in.
      {"https://accounts.zarvo.in/", "https", N::Follow},
      {"about:blank", "about", N::Follow},
      {":x", "", N::Follow},
  };
  for (const auto& [address, scheme, expected] : cases) {
    EXPECT_EQ(sign_in_navigation(address, scheme), expected) << address << " / " << scheme;
  }
}

TEST(SignInPolicy, CallbackSchemes) {
  // A scheme starts with a letter and goes on with letters, digits, plus, minus or dot. Schemes
  // with a meaning of their own in a web view, and the one of the app's own pages, are refused
  // even though they are well formed.
  for (const std::string good : {"tovalune", "com.example.app", "x-1+y"}) {
    EXPECT_TRUE(is_callback_scheme(good)) << good;
  }
  for (const std::string bad : {"", "1abc", "tova lune", "tovalune:", "http", "HTTPS", "data",
                                "javascript", "file", "blob", "tovalune-app"}) {
    EXPECT_FALSE(is_callback_scheme(bad)) << bad;
  }
}

TEST(SignInPolicy, OnlyTheRefreshTokenIsASecret) {
  EXPECT_NO_THROW(check_secret_name("zarvo_refresh_token"));
  // The name is compared exactly: a trailing blank or other letter case makes it unknown, and the
  // error repeats it as given.
  for (const std::string name : {"", "zarvo_refresh_token ", "ZARVO_REFRESH_TOKEN", "other"}) {
    try {
      check_secret_name(name);
      FAIL() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "unknown secret: " + name);
    }
  }
}

}  // namespace
