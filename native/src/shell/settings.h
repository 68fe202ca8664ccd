// The build settings (settings.json), packaged with the executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovalune::shell {

struct Settings {
  std::string api_url;      // the application API, e.g. http://127.0.0.1:8787
  std::string api_origin;   // its origin, admitted by connect-src
  std::string account_url;  // the account site; empty when sign-in is off
  std::vector<std::string> maker_domains;
  std::string publishable_key;  // the account platform's key for this app; empty: sign-in off
  std::string platform_url;     // the platform's central API, e.g. http://127.0.0.1:8787/api/v1
  std::string platform_origin;  // its origin, admitted by connect-src; empty without one
  // The browser sign-in's loopback port of this run; unset, the page keeps its own.
  std::optional<std::uint16_t> auth_loopback_port;
};

// Parses settings.json. Throws std::runtime_error with a plain text on a missing or malformed
// field, so that start-up stops with it.
Settings parse_settings(const std::string& json_text);

// The key itself, or std::runtime_error when it holds anything but letters, digits, '_' and
// '-' (it travels in a header and in the pages' configuration).
std::string checked_publishable_key(const std::string& key);

// The port a text names, from 1 to 65535 in plain digits; std::runtime_error otherwise.
std::uint16_t checked_loopback_port(const std::string& text);

// Sets the platform's address and its origin; empty clears both. Throws like http_origin.
void set_platform_url(Settings& settings, const std::string& url);

// The origin (scheme://host[:port]) of an http or https address; throws std::runtime_error
// for anything else.
std::string http_origin(const std::string& url);

}  // namespace tovalune::shell
