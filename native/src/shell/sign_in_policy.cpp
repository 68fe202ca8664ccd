/*
 * Decides by text alone whether a navigation ends the sign-in or goes on, and whether a secret's
 * name is known. An invalid callback scheme makes each navigation Follow.
 */
#include "shell/sign_in_policy.h"

#include <glib.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace tovalune::shell {

bool is_callback_scheme(const std::string& scheme) {
  if (scheme.empty() || !g_ascii_isalpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  static constexpr std::array<std::string_view, 11> kWebSchemes = {
      "http",       "https", "about", "data", "file",        "blob",
      "javascript", "ws",    "wss",   "ftp",  "tovalune-app"};
  for (auto web : kWebSchemes) {
    // The length test separates prefixes: "https" matches "http" over four characters but is
    // longer, and a scheme such as "httpx" stays allowed.
    if (g_ascii_strncasecmp(scheme.c_str(), web.data(), web.size()) == 0 &&
        scheme.size() == web.size()) {
      return false;
    }
  }
  return true;
}

SignInNavigation sign_in_navigation(const std::string& address, const std::string& scheme) {
  // The size test comes first so that the index for ':' stays inside the address.
  if (is_callback_scheme(scheme) && address.size() > scheme.size() &&
      address[scheme.size()] == ':' &&
      g_ascii_strncasecmp(address.c_str(), scheme.c_str(), scheme.size()) == 0) {
    return SignInNavigation::Take;
  }
  return SignInNavigation::Follow;
}

void check_secret_name(const std::string& name) {
  if (name != kRefreshTokenSecret) throw std::runtime_error("unknown secret: " + name);
}

}  // namespace tovalune::shell
