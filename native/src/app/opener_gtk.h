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

 private:
  std::string account_url_;
};

}  // namespace tovalune::app
