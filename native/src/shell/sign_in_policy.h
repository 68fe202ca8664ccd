// What the sign-in window does with each navigation, and the names the keyring accepts.
// No GTK types: the window's policy handler and the secret commands call these.
#pragma once

#include <string>

namespace tovalune::shell {

enum class SignInNavigation {
  Take,    // the redirect to the app's callback scheme: answered, and the window closes
  Follow,  // any other address: the window's web view goes on as a browser would
};

SignInNavigation sign_in_navigation(const std::string& address, const std::string& scheme);

// A callback scheme the window may wait for: a plain URI scheme, not one that web pages
// themselves use (http, https, about, data, …), as then every page would end the sign-in.
bool is_callback_scheme(const std::string& scheme);
inline constexpr const char* kBadSchemeError = "the sign-in scheme is not valid";

// The one secret the keyring holds for the app.
inline constexpr const char* kRefreshTokenSecret = "zarvo_refresh_token";

// Throws std::runtime_error("unknown secret: <name>") for any other name.
void check_secret_name(const std::string& name);

}  // namespace tovalune::shell
