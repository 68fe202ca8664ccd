// The build settings (settings.json), packaged with the executable.
#pragma once

#include <string>
#include <vector>

namespace tovalune::shell {

struct Settings {
  std::string api_url;      // the application API, e.g. http://127.0.0.1:8787
  std::string api_origin;   // its origin, admitted by connect-src
  std::string account_url;  // the account site; empty when sign-in is off
  std::vector<std::string> maker_domains;
};

// Parses settings.json. Throws std::runtime_error with a plain text on a missing or malformed
// field, so that start-up stops with it.
Settings parse_settings(const std::string& json_text);

// The origin (scheme://host[:port]) of an http or https address; throws std::runtime_error
// for anything else.
std::string http_origin(const std::string& url);

}  // namespace tovalune::shell
