/*
 * Builds the HTML of the sign-in, sign-out and problem pages as strings, without keeping any state
 * between calls. Each public page function puts together a body and hands it to page(), which adds
 * the head, the title and the stylesheet link. Text that comes from outside goes through escape()
 * on its way into the markup, and hidden() does this for form values. The forms post back to paths
 * under the given site.
 */
#include "accounts/pages.h"

namespace tovalune::server::accounts::pages {

// Works on one character at a time, so the ampersands it adds are not escaped again: "<b>" becomes
// "&lt;b&gt;". Use it once per value, since a second pass would turn "&lt;" into "&amp;lt;". Both
// quote marks are covered, which makes the result fit for attribute values as well as text.
std::string escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

const std::string& stylesheet() {
  // The product's night-sky palette; every text colour meets WCAG AA on its background.
  static const std::string css = R"(*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;
background:#1b1f3b;color:#fff7e6;font:16px/1.5 system-ui,sans-serif}
main{width:min(26rem,92vw);background:#fff7e6;color:#1b1f3b;border:4px solid #0d0f21;
box-shadow:6px 6px 0 #0d0f21;padding:1.5rem}
h1{font-size:1.4rem;margin:0 0 .25rem;letter-spacing:.02em}
p{margin:.5rem 0}
label{display:block;font-weight:600;margin-top:.9rem}
input{display:block;width:100%;margin-top:.25rem;padding:.55rem;font:inherit;color:#1b1f3b;
background:#fff;border:3px solid #0d0f21}
input:focus,button:focus{outline:3px solid #c2410c;outline-offset:2px}
.row{display:flex;gap:.6rem;flex-wrap:wrap;margin-top:1.2rem}
button{font:inherit;font-weight:700;padding:.55rem 1rem;border:3px solid #0d0f21;cursor:pointer;
background:#2f6f3e;color:#fff;box-shadow:3px 3px 0 #0d0f21}
button.quiet{background:#fff;color:#1b1f3b}
.error{background:#fde2e1;color:#7f1d1d;border:2px solid #7f1d1d;padding:.5rem}
.hint{font-size:.9rem;color:#3b3f5c}
)";
  return css;
}

namespace {

// The title is plain text and is escaped here, so callers must not escape it first. The body is
// finished markup and goes in unchanged, so its values have to be escaped by the caller.
std::string page(const std::string& title, const std::string& site, const std::string& body) {
  // An empty site leaves the page without a stylesheet instead of linking to "/site.css".
  std::string css = site.empty() ? "" : "<link rel=\"stylesheet\" href=\"" + site + "/site.css\">";
  // The empty data: icon keeps browsers from asking the server for /favicon.ico.
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
         "<link rel=\"icon\" href=\"data:,\">"
         "<title>" +
         escape(title) + " · Tovalune</title>" + css + "</head><body><main>" + body +
         "</main></body></html>";
}

std::string hidden(const char* name, const std::string& value) {
  return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + escape(value) +
         "\">";
}

}  // namespace

// Gives one of two forms: a choice to continue for someone already signed in, or the fields for an
// account. Both carry the same hidden values, so the redirect address and code challenge come back
// with the post, and the name "action" tells which button was pressed.
std::string sign_in(const SignInForm& f) {
  std::string body = "<h1>Sign in to Tovalune</h1>";
  // The id is what the input fields refer to further down, so the two must change together.
  if (!f.message.empty())
    body += "<p class=\"error\" role=\"alert\" id=\"problem\">" + escape(f.message) + "</p>";
  body += "<form method=\"post\" action=\"" + f.site + "/sign-in\">" + hidden("csrf", f.csrf) +
          hidden("redirect_uri", f.redirect_uri) + hidden("code_challenge", f.code_challenge) +
          hidden("code_challenge_method", "S256");
  if (!f.signed_in_as.empty()) {
    body += "<p>You are signed in as <strong>" + escape(f.signed_in_as) +
            "</strong>.</p><div class=\"row\">"
            "<button type=\"submit\" name=\"action\" value=\"continue\">Continue</button>"
            "<button type=\"submit\" class=\"quiet\" name=\"action\" value=\"switch\">"
            "Use another account</button>"
            "<button type=\"submit\" class=\"quiet\" name=\"action\" value=\"cancel\" "
            "formnovalidate>Cancel</button></div></form>";
    return page("Sign in", f.site, body);
  }
  // Screen readers then read the error along with the e-mail and password fields. Without a
  // message the attribute is left out, as no element would have that id.
  std::string described = f.message.empty() ? "" : " aria-describedby=\"problem\"";
  // Sign in stands first among the submit buttons, which makes it the one the Enter key presses.
  // Cancel has formnovalidate because the browser would otherwise hold it back while the required
  // fields are empty. E-mail and name are filled in again after a failed try; the password never
  // is.
  body +=
      "<p class=\"hint\">New here? Fill in a name too and choose Create account.</p>"
      "<label for=\"email\">E-mail</label><input id=\"email\" name=\"email\" type=\"email\" "
      "autocomplete=\"username\" required maxlength=\"254\" autofocus value=\"" +
      escape(f.email) + "\"" + described +
      "><label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required maxlength=\"128\"" +
      described +
      "><label for=\"name\">Name (only for a new account)</label><input id=\"name\" "
      "name=\"name\" autocomplete=\"name\" maxlength=\"80\" value=\"" +
      escape(f.name) +
      "\">"
      "<p class=\"hint\">A new password needs at least 10 characters.</p>"
      "<div class=\"row\">"
      "<button type=\"submit\" name=\"action\" value=\"sign_in\">Sign in</button>"
      "<button type=\"submit\" class=\"quiet\" name=\"action\" value=\"sign_up\">"
      "Create account</button>"
      "<button type=\"submit\" class=\"quiet\" name=\"action\" value=\"cancel\" "
      "formnovalidate>Cancel</button></div></form>";
  return page("Sign in", f.site, body);
}

// Showing the page ends nothing by itself: the first form only asks, and its button posts the csrf
// value. Once done, there is no form and csrf is not used.
std::string sign_out(const std::string& site, const std::string& csrf, bool done) {
  if (done) {
    return page("Signed out", site,
                "<h1 role=\"status\">You are signed out</h1><p>You can close this page.</p>");
  }
  return page("Sign out", site,
              "<h1>Sign out of Tovalune?</h1><form method=\"post\" action=\"" + site +
                  "/sign-out\">" + hidden("csrf", csrf) +
                  "<div class=\"row\"><button type=\"submit\" autofocus>Sign out</button>"
                  "</div></form>");
}

std::string problem(const std::string& site, const std::string& title, const std::string& text) {
  // The title is escaped for the heading only; page() receives it raw and escapes it for the title
  // element itself.
  return page(title, site,
              "<h1>" + escape(title) + "</h1><p role=\"alert\">" + escape(text) + "</p>");
}

}  // namespace tovalune::server::accounts::pages
