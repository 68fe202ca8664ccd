// The loopback end of a sign-in in the default browser: a listener on 127.0.0.1 that waits for
// the account site's redirect, answers the browser with a short page and hands back the
// address. No GTK types; sockets are plain POSIX ones.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovalune::shell {

// The answer page and the 404, byte for byte as the browser receives them.
extern const std::string_view kSignedInPage;
extern const std::string_view kNotFoundAnswer;

// A failure whose text is the one the page receives.
class SignInError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sign-in page must be https; an http page on this machine (127.0.0.1, ::1, localhost) is
// accepted too, so a platform run locally works.
bool is_sign_in_address(const std::string& url);
inline constexpr const char* kNotHttpsError = "the sign-in page must be an https address";

// What the listener does with the first read of a connection.
struct RequestVerdict {
  enum class Kind { Close, NotFound, SignedIn } kind;
  std::string path;  // SignedIn: the request path exactly as received
};
RequestVerdict judge_request(std::string_view first_read);

struct WaitTimes {
  std::chrono::milliseconds limit{std::chrono::seconds(300)};
  std::chrono::milliseconds poll{80};
  std::chrono::milliseconds read{std::chrono::seconds(2)};
};

// A listening socket on 127.0.0.1, closed when the object goes.
class LoopbackListener {
 public:
  // Port 0 takes a free port (tests). Throws SignInError with the can-not-listen text.
  explicit LoopbackListener(std::uint16_t port);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Answers connections until one carries the redirect ("http://127.0.0.1:<port><path>"), or
  // nothing once `cancelled` is true or the time limit passed. Throws SignInError with the
  // system's text when accepting fails.
  std::optional<std::string> wait(const std::atomic<bool>& cancelled,
                                  const WaitTimes& times = {}) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The whole loopback sign-in: listen, open `url` (through `open_browser`, which throws with
// the reason when no way of opening worked), wait. `on_listening` learns the bound port.
std::optional<std::string> loopback_sign_in(
    const std::string& url, std::uint16_t port,
    const std::function<void(const std::string& url)>& open_browser,
    const std::atomic<bool>& cancelled, const WaitTimes& times = {},
    const std::function<void(std::uint16_t bound)>& on_listening = nullptr);

}  // namespace tovalune::shell
