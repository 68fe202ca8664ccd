#pragma once
#include <string>
#include <string_view>

namespace tovalune::server::accounts::pages {

// Markup-safe text.
std::string escape(std::string_view text);

// The site's stylesheet, served from the site itself so the CSP can forbid inline styles.
const std::string& stylesheet();

struct SignInForm {
  std::string site;  // "/s/<id>"
  std::string csrf;
  std::string redirect_uri;
  std::string code_challenge;
  std::string email;         // kept after a failed attempt
  std::string name;          // likewise
  std::string signed_in_as;  // the site session's e-mail, when there is one
  std::string message;       // an error to show, or ""
};

std::string sign_in(const SignInForm& form);
std::string sign_out(const std::string& site, const std::string& csrf, bool done);
std::string problem(const std::string& site, const std::string& title, const std::string& text);

}  // namespace tovalune::server::accounts::pages
