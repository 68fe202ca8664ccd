// The URL opener: hands an allowed address to the system's default handler.
#pragma once

#include <string>

namespace tovalune::app {

class UrlOpener {
 public:
  explicit UrlOpener(std::string account_url) : account_url_(std::move(account_url)) {}

  // Throws std::runtime_error with a plain text when the address is not allowed or nothing
  // could open it.
  void open(const std::string& url) const;

  // The same for the sign-in in the default browser, from a worker thread: each way of opening
  // is run to its end, and only a launch or an exit status of success counts. Throws
  // std::runtime_error with the last reason when none worked.
  void open_and_wait(const std::string& url) const;

 private:
  // Throws when the address may not be handed to the system.
  void check(const std::string& url) const;

  std::string account_url_;
};

}  // namespace tovalune::app
