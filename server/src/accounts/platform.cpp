/*
 * Runs a sign-in service for several app instances: hosted sign-in pages under "/s/<id>", a JSON
 * API beneath them, and a cookie variant under "/auth/". Requests enter through one handler that
 * routes by path and turns thrown refusals into JSON errors. The parts meet in the grants table: a
 * finished sign-in stores a one-time code there, and an exchange or the web callback takes it and
 * opens a session with a signed access token and a rotating refresh token. Codes, tokens and
 * cookie values are stored as hashes, and times as milliseconds since the epoch in decimal text.
 */
#include "accounts/platform.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "accounts/common_passwords.h"
#include "accounts/pages.h"

namespace tovalune::server::accounts {

using nlohmann::json;

// The lookup is by the exact key, so the name must be given in lower case. A missing header and an
// empty one both come back as "".
std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? "" : it->second;
}
std::string Request::param(const std::string& name) const {
  auto it = query.find(name);
  return it == query.end() ? "" : it->second;
}
std::string Request::field(const std::string& name) const {
  auto it = form.find(name);
  return it == form.end() ? "" : it->second;
}
// Appends and never replaces, so one answer can carry several Set-Cookie headers. To change a
// header that is already there, erase it first, as the key set answer does with Cache-Control.
void Response::set_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}
// Gives the first header with exactly this spelling, or "" when there is none. Later ones of the
// same name, such as a second Set-Cookie, are not reached.
std::string Response::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return "";
}

namespace {

struct Instance {
  std::string id;
  // Also the "aud" claim of the instance's access tokens, which verify() compares with the stored
  // key.
  std::string publishable_key;
  // Only the hash is kept; require_secret() hashes what the caller sends and compares the two
  // hashes.
  std::string secret_key_hash;
  std::vector<std::string> redirect_uris;
};

// Rows are turned into this by position, so the field order must stay that of the SELECT lists in
// user_where() and users_resource(). created_at is still the stored text; user_json() makes a
// number of it.
struct User {
  std::string id, email, name, password_hash, created_at;
};

// A refusal that becomes a JSON error answer of the platform API.
struct ApiRefusal {
  int status;
  std::string code;
  std::string description;
};

// The sizes are compared first because sodium_memcmp reads the same number of bytes from both
// sides. The comparison itself takes a time that does not depend on where the bytes differ.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Percent-encoding of a query component (RFC 3986 unreserved characters stay).
std::string encode_component(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned: isalnum() is undefined for negative values, and a signed
  // shift would give a negative index into hex. A blank (0x20) becomes "%20", and the two bytes C3
  // A9 of an accented e become "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string with_query(const std::string& uri, const std::string& query) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + query;
}

// Walks the "a=1; b=2" pairs of the Cookie header and gives the first match, or "". The value is
// taken as it stands, without decoding.
std::string cookie(const Request& req, const std::string& name) {
  std::string all = req.header("cookie");
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string part = all.substr(pos, end - pos);
    size_t start = part.find_first_not_of(' ');
    if (start != std::string::npos) part = part.substr(start);
    // The "=" belongs to the comparison: without it a cookie whose name merely starts with this
    // one would match too.
    if (part.starts_with(name + "=")) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return "";
}

// What a form-action CSP needs to allow a redirect to this URI.
std::string csp_source_of(const std::string& uri) {
  size_t colon = uri.find(':');
  if (colon == std::string::npos) return "";
  std::string scheme = uri.substr(0, colon);
  if (scheme == "http" || scheme == "https") {
    // Skips "://", then keeps scheme, host and port and cuts the path, query and fragment. With
    // nothing to cut, end is npos and substr() takes the whole URI.
    size_t start = colon + 3;
    size_t end = uri.find_first_of("/?#", start);
    return uri.substr(0, end);
  }
  return scheme + ":";
}

// Checks the shape only; whether the challenge fits a verifier is decided in take_grant(). The
// length follows from 32 bytes, or 256 bits, at 6 bits a character: 42.7, so 43 without padding.
bool is_code_challenge(const std::string& text) {
  // base64url of a SHA-256: 43 characters.
  if (text.size() != 43) return false;
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

std::string normalise_email(std::string text) {
  size_t a = text.find_first_not_of(" \t");
  size_t b = text.find_last_not_of(" \t");
  text = a == std::string::npos ? "" : text.substr(a, b - a + 1);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A rough test of form, not proof that the mailbox exists: one "@" with something before it, a dot
// after it, no dot at the end, no blanks, control characters or angle brackets. The order matters
// for an empty text: it fails at the search for "@", before back() is reached, which must not be
// called on an empty string.
bool plausible_email(const std::string& email) {
  size_t at = email.find('@');
  return email.size() <= 254 && at != std::string::npos && at > 0 &&
         email.find('@', at + 1) == std::string::npos && email.find('.', at) != std::string::npos &&
         email.back() != '.' && std::none_of(email.begin(), email.end(), [](unsigned char c) {
           return c <= ' ' || c == '<' || c == '>';
         });
}

// Counts the bytes that do not have the form 10xxxxxx, which are the ones that start a character.
// An "n" followed by a two-byte accented e is 3 bytes and counts as 2, so length limits treat
// scripts alike.
size_t utf8_chars(std::string_view text) {
  return size_t(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

Response json_answer(int status, const json& body) {
  Response res;
  res.status = status;
  res.body = body.dump();
  res.set_header("Content-Type", "application/json");
  res.set_header("Cache-Control", "no-store");
  // Token endpoints are called from the app's own pages and read no cookies: any origin may
  // read their answers.
  res.set_header("Access-Control-Allow-Origin", "*");
  return res;
}

// The one shape of error in the JSON answers: "error" for programs, "error_description" for
// people.
Response api_error(const ApiRefusal& r) {
  return json_answer(r.status, {{"error", r.code}, {"error_description", r.description}});
}

}  // namespace

// Holds all the state and does the work behind Platform. The const methods can still write to the
// caller's Response, but those that change stored rows are not const.
struct Platform::Impl {
  // Owned here; Platform::database() only lends a reference to it.
  std::unique_ptr<Database> db;
  SigningKey key;
  PlatformOptions options;
  std::string dummy_hash;  // verified against for unknown e-mails, so both cost the same

  // Puts the options into the form the rest relies on. The clock defaults to the system clock in
  // milliseconds. Slashes at the end of base_url go, because paths are appended to it and because
  // csrf_ok() and web() compare it for equality with the Origin header, which has no slash at its
  // end.
  Impl(std::unique_ptr<Database> d, SigningKey k, PlatformOptions o)
      : db(std::move(d)), key(std::move(k)), options(std::move(o)) {
    if (!options.now_ms) {
      options.now_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      };
    }
    while (!options.base_url.empty() && options.base_url.back() == '/') options.base_url.pop_back();
    // Made once here, so that a sign-in with an unknown e-mail costs one password check and not a
    // hashing as well.
    dummy_hash = hash_password(random_secret());
  }

  int64_t now() const { return options.now_ms(); }
  std::string now_text() const { return std::to_string(now()); }

  // ---- storage ----

  std::optional<Instance> instance_where(const std::string& column,
                                         const std::string& value) const {
    // The column name becomes part of the SQL text, so it has to be a fixed name from this code
    // and never request data. The value is bound as a parameter.
    auto rows = db->query(
        "SELECT id, publishable_key, secret_key_hash, redirect_uris FROM instances "
        "WHERE " +
            column + " = ?",
        {value});
    if (rows.empty()) return std::nullopt;
    Instance i{*rows[0][0], *rows[0][1], *rows[0][2], {}};
    // Parsing without exceptions: a broken column gives a discarded value, which is no array, so
    // the instance ends up with no redirect URIs instead of failing the request.
    auto uris = json::parse(*rows[0][3], nullptr, false);
    if (uris.is_array()) {
      for (const auto& u : uris) {
        if (u.is_string()) i.redirect_uris.push_back(u.get<std::string>());
      }
    }
    return i;
  }

  // The instance is part of each lookup, so a user of another instance is not found even by the
  // right id. As in instance_where(), column goes into the SQL text and must be a fixed name.
  std::optional<User> user_where(const std::string& column, const std::string& value,
                                 const std::string& instance_id) const {
    auto rows = db->query("SELECT id, email, name, password_hash, created_at FROM users WHERE " +
                              column + " = ? AND instance_id = ?",
                          {value, instance_id});
    if (rows.empty()) return std::nullopt;
    return User{*rows[0][0], *rows[0][1], *rows[0][2], *rows[0][3], *rows[0][4]};
  }

  // Gives "/s/<id>". The site's own cookies use the same path, which keeps the cookies of two
  // instances on one host apart.
  std::string site_path(const std::string& instance_id) const { return "/s/" + instance_id; }
  std::string site_url(const std::string& instance_id) const {
    return options.base_url + site_path(instance_id);
  }

  // ---- rate limits ----

  int64_t wait_seconds(const std::string& subject) const {
    auto rows =
        db->query("SELECT blocked_until FROM sign_in_failures WHERE subject = ?", {subject});
    if (rows.empty()) return 0;
    int64_t until = std::stoll(*rows[0][0]);
    // Rounds up, so that a block still in force never reads as 0: 1 ms left gives 1 second, and
    // 1500 ms give (1500 + 999) / 1000 = 2.
    return until > now() ? (until - now() + 999) / 1000 : 0;
  }

  // Counts one more event for the subject and blocks it once the count reaches allowed. Reading
  // the old count and writing the new one share a transaction, so that the two steps go through
  // together or not at all.
  void record_failure(const std::string& subject, int allowed) {
    db->transaction([&] {
      auto rows =
          db->query("SELECT failures, last_at FROM sign_in_failures WHERE subject = ?", {subject});
      int64_t failures = 0;
      // A quiet quarter of an hour forgets earlier failures.
      if (!rows.empty() && now() - std::stoll(*rows[0][1]) < kMaxDelaySeconds * 1000)
        failures = std::stoll(*rows[0][0]);
      ++failures;
      // 0 means not blocked: wait_seconds() finds it in the past.
      int64_t blocked_until = 0;
      if (failures >= allowed) {
        // The delay doubles with each event from the allowed number on. With allowed = 5, the 5th
        // gives the first delay and the 7th gives 4 times that (7 - 5 = 2 doublings), never more
        // than kMaxDelaySeconds. Stopping at 10 doublings keeps the shift small however high the
        // count climbs.
        int64_t doublings = std::min<int64_t>(failures - allowed, 10);
        blocked_until = now() + std::min(kFirstDelaySeconds << doublings, kMaxDelaySeconds) * 1000;
      }
      // Deleting and inserting replaces the row whether or not there was one.
      db->query("DELETE FROM sign_in_failures WHERE subject = ?", {subject});
      db->query(
          "INSERT INTO sign_in_failures (subject, failures, last_at, blocked_until) "
          "VALUES (?, ?, ?, ?)",
          {subject, std::to_string(failures), now_text(), std::to_string(blocked_until)});
    });
  }

  void clear_failures(const std::string& subject) {
    db->query("DELETE FROM sign_in_failures WHERE subject = ?", {subject});
  }

  // ---- tokens ----

  std::string access_token(const User& user, const Instance& instance,
                           const std::string& session_id) const {
    // JWT times are in seconds while the clock gives milliseconds. verify() insists on sub,
    // session_id, exp, iss and aud, so those claims can't be renamed here alone. It reads e-mail
    // and name from the database, so the copies in the token may be older than what it reports.
    int64_t iat = now() / 1000;
    return key.sign_jwt({{"sub", user.id},
                         {"email", user.email},
                         {"name", user.name},
                         {"provider", "password"},
                         {"session_id", session_id},
                         {"iat", iat},
                         {"exp", iat + kAccessTokenSeconds},
                         {"iss", options.base_url},
                         {"aud", instance.publishable_key}});
  }

  // Builds the answer to an exchange or a refresh. The plain refresh token leaves the server here
  // and can't be read back later, since only its hash is stored. session_for_grant() and web()
  // read data.session_id from the result, so that path has to stay.
  json token_set(const User& user, const Instance& instance, const std::string& session_id,
                 const std::string& refresh) const {
    return {{"data",
             {{"access_token", access_token(user, instance, session_id)},
              {"token_type", "Bearer"},
              {"expires_in", kAccessTokenSeconds},
              {"refresh_token", refresh},
              {"session_id", session_id},
              {"user", user_json(user)}}}};
  }

  // The password hash is left out on purpose of the answer: whatever is added here becomes visible
  // to API callers.
  static json user_json(const User& u) {
    return {{"id", u.id},
            {"email", u.email},
            {"name", u.name},
            {"created_at", std::stoll(u.created_at)}};
  }

  // Stores the hash and returns the plain token, its only copy. Callers run this inside a
  // transaction together with their change to the session.
  std::string new_refresh_token(const std::string& session_id) {
    std::string token = random_secret();
    db->query("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)",
              {token_hash(token), session_id, now_text()});
    return token;
  }

  // The session and its first refresh token are written together, so a failure between them leaves
  // no session that can't be refreshed. The answer is built after the commit.
  json start_session(const User& user, const Instance& instance) {
    std::string session_id = random_id("ses_");
    std::string refresh;
    db->transaction([&] {
      db->query(
          "INSERT INTO sessions (id, user_id, instance_id, created_at, last_used_at) "
          "VALUES (?, ?, ?, ?, ?)",
          {session_id, user.id, instance.id, now_text(), now_text()});
      refresh = new_refresh_token(session_id);
    });
    return token_set(user, instance, session_id, refresh);
  }

  // Makes a one-time code that ends after kCodeSeconds. The sign-in page passes a challenge and a
  // redirect URI; the sessions API passes null for both. take_grant() tells the two kinds apart by
  // whether the challenge is null.
  std::string new_grant(const Instance& instance, const std::string& user_id,
                        const Value& challenge, const Value& redirect_uri) {
    // Old grants go after a day: long enough to recognise a code that comes back.
    db->query("DELETE FROM grants WHERE expires_at < ?", {std::to_string(now() - 86'400'000)});
    std::string code = random_secret();
    db->query(
        "INSERT INTO grants (code_hash, instance_id, user_id, challenge, redirect_uri, "
        "expires_at) VALUES (?, ?, ?, ?, ?, ?)",
        {token_hash(code), instance.id, user_id, challenge, redirect_uri,
         std::to_string(now() + kCodeSeconds * 1000)});
    return code;
  }

  // Accepts a token only if its signature and claims hold and its session is still live. An empty
  // audience or an empty instance_id means that this one is not restricted; the token's own
  // audience must still match the instance of its session.
  std::optional<Caller> verify(std::string_view token, std::string_view audience,
                               const std::string& instance_id) const {
    auto claims = key.verified_claims(token);
    if (!claims) return std::nullopt;
    const json& c = *claims;
    // Each claim's presence and type are tested before it is read, because get() throws on a wrong
    // type and a token must be refused, not end in an exception.
    if (!c.contains("exp") || !c["exp"].is_number_integer() || !c.contains("sub") ||
        !c["sub"].is_string() || !c.contains("session_id") || !c["session_id"].is_string() ||
        !c.contains("aud") || !c["aud"].is_string() || c.value("iss", "") != options.base_url)
      return std::nullopt;
    // exp is in seconds, so it is scaled to the clock's milliseconds. A token is refused from the
    // very moment it expires.
    if (c["exp"].get<int64_t>() * 1000 <= now()) return std::nullopt;
    std::string aud = c["aud"].get<std::string>();
    if (!audience.empty() && aud != audience) return std::nullopt;
    // The database has the last word: once a session is revoked or its user is deleted, no row
    // comes back and the token is refused, although its signature and expiry still hold.
    auto rows = db->query(
        "SELECT s.instance_id, u.email, u.name FROM sessions s JOIN users u ON u.id = s.user_id "
        "JOIN instances i ON i.id = s.instance_id WHERE s.id = ? AND s.user_id = ? AND "
        "s.revoked_at IS NULL AND i.publishable_key = ?",
        {c["session_id"].get<std::string>(), c["sub"].get<std::string>(), aud});
    if (rows.empty()) return std::nullopt;
    if (!instance_id.empty() && *rows[0][0] != instance_id) return std::nullopt;
    return Caller{c["sub"].get<std::string>(), *rows[0][1], *rows[0][2],
                  c["session_id"].get<std::string>(), *rows[0][0]};
  }

  // ---- site pages ----

  Response html(int status, const std::string& body, const Instance* instance) const {
    Response res;
    res.status = status;
    res.body = body;
    std::string form_action = "'self'";
    if (instance != nullptr) {
      // Chromium applies form-action to the redirect that follows a post as well.
      for (const auto& uri : instance->redirect_uris) form_action += " " + csp_source_of(uri);
    }
    res.set_header("Content-Type", "text/html; charset=utf-8");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self' data:; base-uri 'none'; "
                   "frame-ancestors 'none'; form-action " +
                       form_action);
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    // same-origin, not no-referrer: with no-referrer the browser posts the forms with
    // "Origin: null", and the origin check needs the real one.
    res.set_header("Referrer-Policy", "same-origin");
    res.set_header("Cache-Control", "no-store");
    return res;
  }

  // A max_age of 0 makes the browser drop the cookie. Dropping works only with the path the cookie
  // was set with, so each cookie must use one path for both.
  std::string cookie_attributes(const std::string& path, int64_t max_age,
                                const char* same_site) const {
    return "; Path=" + path + "; Max-Age=" + std::to_string(max_age) +
           "; HttpOnly; SameSite=" + same_site + (options.secure_cookies ? "; Secure" : "");
  }

  // The CSRF token of the browser: the cookie's when it has one, else a new one.
  std::string csrf_for(const Request& req, Response& res, const Instance& instance) const {
    std::string token = cookie(req, "tv_csrf");
    // Anything that is not 43 characters long is replaced by a new token. csrf_ok() expects the
    // same length, so a change to what random_secret() gives by default has to reach both places.
    if (token.size() != 43) {
      token = random_secret();
      res.set_header("Set-Cookie", "tv_csrf=" + token +
                                       cookie_attributes(site_path(instance.id), 86400, "Strict"));
    }
    return token;
  }

  // The form must repeat the token from the browser's cookie, which another site can make the
  // browser send but can not read. A missing Origin header is let through and leaves the decision
  // to the token; one that is present has to equal base_url.
  bool csrf_ok(const Request& req) const {
    std::string origin = req.header("origin");
    if (!origin.empty() && origin != options.base_url) return false;
    std::string cookie_token = cookie(req, "tv_csrf");
    return cookie_token.size() == 43 && same_secret(cookie_token, req.field("csrf"));
  }

  // The user remembered by this instance's sign-in site, or nothing when the cookie is missing,
  // unknown, expired or for another instance. This is separate from the sessions that apps hold,
  // so ending one does not end the other.
  std::optional<User> site_user(const Request& req, const Instance& instance) const {
    std::string token = cookie(req, "tv_site");
    if (token.empty()) return std::nullopt;
    auto rows = db->query(
        "SELECT user_id FROM site_sessions WHERE token_hash = ? AND instance_id = ? AND "
        "expires_at > ?",
        {token_hash(token), instance.id, now_text()});
    if (rows.empty()) return std::nullopt;
    return user_where("id", *rows[0][0], instance.id);
  }

  // Remembers the user on the sign-in site, so that the next sign-in can be answered with
  // "continue". Expired rows of all instances are swept out on the way.
  void start_site_session(Response& res, const Instance& instance, const User& user) {
    db->query("DELETE FROM site_sessions WHERE expires_at < ?", {now_text()});
    std::string token = random_secret();
    db->query(
        "INSERT INTO site_sessions (token_hash, instance_id, user_id, expires_at) "
        "VALUES (?, ?, ?, ?)",
        {token_hash(token), instance.id, user.id,
         std::to_string(now() + kSiteSessionSeconds * 1000)});
    res.set_header(
        "Set-Cookie",
        "tv_site=" + token + cookie_attributes(site_path(instance.id), kSiteSessionSeconds, "Lax"));
  }

  // Deletes the stored row and also clears the cookie, so a copy of the cookie is worthless
  // afterwards. The app's own sessions go on.
  void end_site_session(const Request& req, Response& res, const Instance& instance) {
    std::string token = cookie(req, "tv_site");
    if (!token.empty())
      db->query("DELETE FROM site_sessions WHERE token_hash = ?", {token_hash(token)});
    res.set_header("Set-Cookie", "tv_site=" + cookie_attributes(site_path(instance.id), 0, "Lax"));
  }

  // 303 makes the browser follow with a GET even after a post, so form fields are not sent on. The
  // response comes in by value: cookies already set on it travel with the redirect.
  Response redirect(const std::string& location, Response res = {}) const {
    res.status = 303;
    res.set_header("Location", location);
    res.set_header("Cache-Control", "no-store");
    return res;
  }

  // Serves the form and handles its posts. The order of the checks is deliberate: the redirect URI
  // comes first, because the errors found next are sent to it; then the challenge; then, for
  // posts, the CSRF token before any action. A success ends in a redirect with a fresh code.
  Response sign_in_page(const Request& req, const Instance& instance) {
    bool post = req.method == "POST";
    // A GET brings the parameters in the query and a post brings them back in form fields. The
    // same checks run on both, so a changed field in the post is caught as well.
    auto in = [&](const char* name) { return post ? req.field(name) : req.param(name); };
    std::string redirect_uri = in("redirect_uri");
    std::string challenge = in("code_challenge");
    std::string method = in("code_challenge_method");
    std::string site = site_path(instance.id);
    if (!redirect_registered(instance, redirect_uri)) {
      // Never redirect to an address the instance did not register.
      return html(400,
                  pages::problem(site, "This sign-in can not go on",
                                 "The app asked to come back to an address that is not "
                                 "registered for it."),
                  &instance);
    }
    auto back_with_error = [&](const std::string& error, const std::string& description) {
      return redirect(
          with_query(redirect_uri, "error=" + encode_component(error) +
                                       "&error_description=" + encode_component(description)));
    };
    if (method != "S256")
      return back_with_error("invalid_request", "code_challenge_method must be S256");
    if (!is_code_challenge(challenge))
      return back_with_error("invalid_request", "code_challenge must be a base64url SHA-256");

    // Gathers the cookies set on the way. html() starts a new response, so these headers have to
    // be copied to the page, or the browser would never get its CSRF cookie.
    Response res;
    // Filled by position, in the order of SignInForm's fields; a new field in the middle would
    // shift the ones after it.
    pages::SignInForm form{site, "", redirect_uri, challenge, "", "", "", ""};
    auto show = [&](int status, std::string message) {
      form.csrf = csrf_for(req, res, instance);
      form.message = std::move(message);
      if (auto user = site_user(req, instance)) form.signed_in_as = user->email;
      Response page = html(status, pages::sign_in(form), &instance);
      for (auto& h : res.headers) page.headers.push_back(h);
      return page;
    };
    if (!post) return show(200, "");
    if (!csrf_ok(req)) {
      return html(403,
                  pages::problem(site, "This form has expired",
                                 "Go back to the app and start the sign-in again."),
                  &instance);
    }
    std::string action = req.field("action");
    if (action == "cancel") return back_with_error("access_denied", "the sign-in was cancelled");
    // Built without show(), because the request still carries the old cookie and show() would look
    // its user up again. The page offers a sign-in with nobody remembered.
    if (action == "switch") {
      end_site_session(req, res, instance);
      form.signed_in_as.clear();
      form.csrf = csrf_for(req, res, instance);
      Response page = html(200, pages::sign_in(form), &instance);
      for (auto& h : res.headers) page.headers.push_back(h);
      return page;
    }
    std::optional<User> user;
    // The site session stands in for the password. It is looked up again here, as it may have
    // ended since the page was shown.
    if (action == "continue") {
      user = site_user(req, instance);
      if (!user) return show(401, "Your sign-in on this site has ended. Sign in again.");
    } else if (action == "sign_in" || action == "sign_up") {
      // E-mail and name go into the form, so a failed try shows them again. The password does not.
      form.email = normalise_email(req.field("email"));
      form.name = req.field("name");
      std::string password = req.field("password");
      // Three separate counters: by address across accounts, by account across addresses, and by
      // address for new accounts. The instance id in the account's key keeps the same e-mail at
      // two instances apart.
      std::string address_subject = "address:" + req.remote_address;
      std::string account_subject = "account:" + instance.id + ":" + form.email;
      std::string sign_up_subject = "sign-ups:" + req.remote_address;
      // The longest wait counts. This stands before the password is hashed or checked, so a
      // blocked request costs only lookups.
      int64_t wait = std::max(wait_seconds(address_subject), wait_seconds(account_subject));
      if (action == "sign_up") wait = std::max(wait, wait_seconds(sign_up_subject));
      if (wait > 0) {
        return show(429,
                    "Too many tries. Wait " + std::to_string(wait) + " seconds, then try again.");
      }
      if (action == "sign_up") {
        if (!plausible_email(form.email)) return show(400, "Enter a whole e-mail address.");
        size_t chars = utf8_chars(password);
        if (chars < kMinPasswordChars || chars > kMaxPasswordChars)
          return show(400, "Choose a password of 10 to 128 characters.");
        // normalise_email() is used here so that the e-mail typed as the password is refused
        // whatever its case and the blanks around it.
        if (is_common_password(password) || normalise_email(password) == form.email)
          return show(400, "This password is too easy to guess. Choose another one.");
        std::string name = req.field("name");
        if (utf8_chars(name) > 80) return show(400, "The name can have at most 80 characters.");
        if (user_where("email", form.email, instance.id)) {
          return show(409, "An account with this e-mail exists. Choose Sign in.");
        }
        // Counts the sign-up itself, not a failure: it runs before the insert and is not cleared
        // on success, so many new accounts from one address slow down. Input refused above does
        // not count.
        record_failure(sign_up_subject, kAddressSignUpsBeforeDelay);
        User fresh{random_id("usr_"), form.email, name, hash_password(password), now_text()};
        try {
          db->query(
              "INSERT INTO users (id, instance_id, email, name, password_hash, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?)",
              {fresh.id, instance.id, fresh.email, fresh.name, fresh.password_hash,
               fresh.created_at});
        } catch (const DatabaseError&) {
          // Another request made the same account a moment ago.
          return show(409, "An account with this e-mail exists. Choose Sign in.");
        }
        user = fresh;
      } else {
        auto found = user_where("email", form.email, instance.id);
        // password_matches() has to come first. With found in front, an unknown e-mail would skip
        // the slow check and answer faster, which would show which e-mails have accounts. The
        // found at the end refuses the dummy hash in any case.
        bool ok = password_matches(found ? found->password_hash : dummy_hash, password) && found;
        if (!ok) {
          // Both counters rise, and the answer is the same for a wrong password and an unknown
          // e-mail.
          record_failure(address_subject, kAddressFailuresBeforeDelay);
          record_failure(account_subject, kAccountFailuresBeforeDelay);
          return show(401, "The e-mail or the password is not right.");
        }
        // Only the account's counter is cleared. The address keeps its count, so one good sign-in
        // doesn't wipe out failures against other accounts.
        clear_failures(account_subject);
        user = found;
      }
      // Reached only after a password was given; "continue" keeps the site session it already has,
      // with its old expiry.
      start_site_session(res, instance, *user);
    } else {
      return show(400, "Choose Sign in or Create account.");
    }
    std::string code = new_grant(instance, user->id, challenge, redirect_uri);
    // res is handed on because it holds the Set-Cookie of a site session just started.
    return redirect(with_query(redirect_uri, "code=" + code), std::move(res));
  }

  // A GET only asks; the post ends the site session, so following a link can't sign anyone out.
  // Sessions that apps obtained earlier are not touched.
  Response sign_out_page(const Request& req, const Instance& instance) {
    std::string site = site_path(instance.id);
    Response res;
    if (req.method == "POST") {
      if (!csrf_ok(req)) {
        return html(403, pages::problem(site, "This form has expired", "Open the page again."),
                    &instance);
      }
      end_site_session(req, res, instance);
      Response page = html(200, pages::sign_out(site, "", true), &instance);
      for (auto& h : res.headers) page.headers.push_back(h);
      return page;
    }
    std::string csrf = csrf_for(req, res, instance);
    Response page = html(200, pages::sign_out(site, csrf, false), &instance);
    for (auto& h : res.headers) page.headers.push_back(h);
    return page;
  }

  std::string web_callback() const { return options.base_url + "/auth/callback"; }

  // The comparison is exact: a different path, query or slash at the end is another URI. The
  // server's own callback counts as registered only for the instance chosen as the site's.
  bool redirect_registered(const Instance& instance, const std::string& uri) const {
    const auto& uris = instance.redirect_uris;
    if (std::find(uris.begin(), uris.end(), uri) != uris.end()) return true;
    // The web page variant comes back to this server itself.
    return !options.site_publishable_key.empty() &&
           instance.publishable_key == options.site_publishable_key && uri == web_callback();
  }

  // Takes a grant once: the user it is for, or a refusal. With a verifier, the grant must
  // be a code bound to its challenge and redirect URI.
  User take_grant(const Instance& instance, const std::string& code,
                  const std::optional<std::pair<std::string, std::string>>& verifier_and_uri) {
    // Finding the grant and marking it used is one statement, so of two requests with the same
    // code only one gets the row. It comes before the other checks, so an attempt that fails on
    // expiry, instance or verifier uses the grant up as well.
    auto rows = db->query(
        "UPDATE grants SET used_at = ? WHERE code_hash = ? AND used_at IS NULL "
        "RETURNING instance_id, user_id, challenge, redirect_uri, expires_at",
        {now_text(), token_hash(code)});
    const ApiRefusal bad{400, "invalid_grant", "the code is unknown, used or expired"};
    if (rows.empty()) {
      // A code presented twice may have been stolen: end what it was exchanged for.
      auto used = db->query("SELECT session_id FROM grants WHERE code_hash = ? AND instance_id = ?",
                            {token_hash(code), instance.id});
      // The session id is null while the grant has not led to a session; then there is nothing to
      // end.
      if (!used.empty() && used[0][0]) revoke_session(*used[0][0]);
      throw bad;
    }
    // The refusal is the same one as for an unknown code, so the caller can't tell which check
    // failed.
    if (*rows[0][0] != instance.id || std::stoll(*rows[0][4]) <= now()) throw bad;
    const Row& grant = rows[0];
    if (verifier_and_uri) {
      // A grant without a challenge is refused here, so a token from the sessions API can't pass
      // as an authorisation code. The comparison needs token_hash() to give the base64url SHA-256,
      // the form the S256 method uses for a challenge.
      const auto& [verifier, redirect_uri] = *verifier_and_uri;
      // A verifier is 43 to 128 characters; its SHA-256 must be the challenge.
      if (!grant[2] || verifier.size() < 43 || verifier.size() > 128 ||
          !same_secret(token_hash(verifier), *grant[2]) || !grant[3] || *grant[3] != redirect_uri)
        throw bad;
    } else if (grant[2]) {
      throw bad;  // an authorisation code is never taken without its verifier
    }
    auto user = user_where("id", *grant[1], instance.id);
    if (!user) throw bad;
    return *user;
  }

  // Call it after take_grant() has accepted the code. Noting the session on the grant is what lets
  // take_grant() end that session if the code is presented again.
  json session_for_grant(const std::string& code, const User& user, const Instance& instance) {
    json set = start_session(user, instance);
    db->query("UPDATE grants SET session_id = ? WHERE code_hash = ?",
              {set["data"]["session_id"].get<std::string>(), token_hash(code)});
    return set;
  }

  // ---- web page variant: the app's pages served by this site, signed in by cookie ----

  std::optional<Instance> site_instance() const {
    // An empty key means that the web page variant is off; web() then answers 404.
    if (options.site_publishable_key.empty()) return std::nullopt;
    return instance_where("publishable_key", options.site_publishable_key);
  }

  std::string web_cookie(const std::string& value, int64_t max_age) const {
    return "tv_session=" + value + cookie_attributes("/", max_age, "Lax");
  }

  // The platform session and user behind the page's cookie.
  std::optional<std::pair<std::string, User>> web_user(const Request& req,
                                                       const Instance& instance) const {
    std::string token = cookie(req, "tv_session");
    if (token.empty()) return std::nullopt;
    // The cookie leads to a web session and on to a platform session, and both must be live.
    // Revoking the platform session, by whatever route, therefore signs the web page out too.
    auto rows = db->query(
        "SELECT s.id, s.user_id FROM web_sessions w JOIN sessions s ON s.id = w.session_id "
        "WHERE w.token_hash = ? AND w.expires_at > ? AND s.revoked_at IS NULL AND "
        "s.instance_id = ?",
        {token_hash(token), now_text(), instance.id});
    if (rows.empty()) return std::nullopt;
    auto user = user_where("id", *rows[0][1], instance.id);
    if (!user) return std::nullopt;
    return std::pair{*rows[0][0], *user};
  }

  // Serves the "/auth/" paths, where a cookie identifies the user. Because browsers attach cookies
  // by themselves, requests other than GET that name another origin are refused before any path is
  // looked at.
  Response web(const Request& req) {
    auto instance = site_instance();
    if (!instance) return api_error({404, "not_found", "this site has no sign-in"});
    std::string origin = req.header("origin");
    if (req.method != "GET" && !origin.empty() && origin != options.base_url)
      return api_error({403, "forbidden", "another site may not do this"});
    if (req.path == "/auth/start" && req.method == "GET") {
      // The verifier stays in a cookie for ten minutes while only its hash goes into the address.
      // The callback needs both, so a code brought to a browser that did not start the sign-in is
      // not accepted.
      std::string verifier = random_secret();
      Response res = redirect(
          site_path(instance->id) + "/sign-in?redirect_uri=" + encode_component(web_callback()) +
          "&code_challenge=" + token_hash(verifier) + "&code_challenge_method=S256");
      res.set_header("Set-Cookie", "tv_pkce=" + verifier + cookie_attributes("/auth", 600, "Lax"));
      return res;
    }
    if (req.path == "/auth/callback" && req.method == "GET") {
      Response res = redirect("/");
      // The verifier's cookie is cleared on success and failure alike. The value is still read
      // from the request below.
      res.set_header("Set-Cookie", "tv_pkce=" + cookie_attributes("/auth", 0, "Lax"));
      auto fail = [&](const std::string& text) {
        // headers[0] is Location because redirect() sets it first. Setting another header before
        // it there would make this overwrite the wrong one.
        res.headers[0].second = "/?signin_error=" + encode_component(text);
        return res;
      };
      if (!req.param("error").empty()) {
        std::string d = req.param("error_description");
        return fail(d.empty() ? req.param("error") : d);
      }
      std::string verifier = cookie(req, "tv_pkce");
      if (req.param("code").empty() || verifier.empty())
        return fail("the sign-in was not started here");
      User user;
      try {
        user = take_grant(*instance, req.param("code"), std::pair{verifier, web_callback()});
      } catch (const ApiRefusal& r) {
        return fail(r.description);
      }
      json set = session_for_grant(req.param("code"), user, *instance);
      std::string token = random_secret();
      // The browser gets a random cookie tied to the session. The access and refresh tokens in set
      // are not passed on, so the page's scripts never hold them.
      db->query("INSERT INTO web_sessions (token_hash, session_id, expires_at) VALUES (?, ?, ?)",
                {token_hash(token), set["data"]["session_id"].get<std::string>(),
                 std::to_string(now() + kSessionLifetimeHours * 3600 * 1000)});
      res.set_header("Set-Cookie", web_cookie(token, kSessionLifetimeHours * 3600));
      return res;
    }
    auto signed_in = web_user(req, *instance);
    Response res;
    if (req.path == "/auth/me" && req.method == "GET") {
      if (!signed_in) return api_error({401, "signed_out", "nobody is signed in"});
      const User& u = signed_in->second;
      res = json_answer(200, {{"user",
                               {{"id", u.id},
                                {"email", u.email},
                                {"name", u.name},
                                {"provider", "password"},
                                {"sessionId", signed_in->first}}}});
    } else if (req.path == "/auth/signout" && req.method == "POST") {
      // Signing out works without a session too: the answer is 204 and the cookie is cleared
      // either way.
      if (signed_in) revoke_session(signed_in->first);
      res.status = 204;
      res.set_header("Set-Cookie", web_cookie("", 0));
    } else if (req.path == "/auth/account" && req.method == "DELETE") {
      if (!signed_in) return api_error({401, "signed_out", "nobody is signed in"});
      // If the deletion is refused, the exception leaves from here and the cookie is not cleared,
      // so the user stays signed in and can try again.
      delete_user(signed_in->second.id, instance->id);
      res = json_answer(200, {{"deleted", true}});
      res.set_header("Set-Cookie", web_cookie("", 0));
    } else {
      return api_error({404, "not_found", "no such path"});
    }
    // Only this site's pages may read these answers.
    res.headers.erase(
        std::remove_if(res.headers.begin(), res.headers.end(),
                       [](auto& h) { return h.first == "Access-Control-Allow-Origin"; }),
        res.headers.end());
    res.set_header("Cache-Control", "no-store");
    return res;
  }

  // ---- platform API ----

  static json body_of(const Request& req) {
    // Parsing without exceptions, so malformed text and valid JSON that is no object both end in
    // the same 400.
    auto body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
      throw ApiRefusal{400, "invalid_request", "the body must be a JSON object"};
    return body;
  }

  // A missing field, one that is not a string and an empty one are all refused alike, so callers
  // can count on text.
  static std::string text_of(const json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_string() || it->get<std::string>().empty())
      throw ApiRefusal{400, "invalid_request", std::string(name) + " is missing"};
    return it->get<std::string>();
  }

  // Guards the operations on all users and sessions of an instance. The hashes are compared
  // because the key itself is not stored.
  void require_secret(const Request& req, const Instance& instance) const {
    std::string secret = req.header("x-zarvo-secret-key");
    if (secret.empty() || !same_secret(token_hash(secret), instance.secret_key_hash))
      throw ApiRefusal{401, "invalid_client", "this operation needs the instance's secret key"};
  }

  Response exchange(const Request& req, const Instance& instance) {
    json body = body_of(req);
    // The presence of "code" picks the flow: a code needs its verifier and redirect URI, a "token"
    // stands alone. text_of() reads the fields before take_grant() runs, so a request that lacks
    // one is refused without using up the code.
    if (body.contains("code")) {
      std::string code = text_of(body, "code");
      User user = take_grant(
          instance, code, std::pair{text_of(body, "code_verifier"), text_of(body, "redirect_uri")});
      return json_answer(200, session_for_grant(code, user, instance));
    }
    std::string token = text_of(body, "token");
    // Without a verifier take_grant() refuses grants that have a challenge, so sending an
    // authorisation code as "token" does not get round the verifier.
    User user = take_grant(instance, token, std::nullopt);
    return json_answer(200, session_for_grant(token, user, instance));
  }

  // Two limits apply: the whole lifetime counts from creation, the idle time from the last
  // refresh. A session past either is revoked and not just refused, so its access tokens stop
  // working as well.
  void check_session_age(const std::string& session_id) {
    auto rows = db->query("SELECT created_at, last_used_at, revoked_at FROM sessions WHERE id = ?",
                          {session_id});
    const ApiRefusal gone{401, "invalid_grant", "the session has ended"};
    if (rows.empty() || rows[0][2]) throw gone;
    if (now() - std::stoll(*rows[0][0]) > kSessionLifetimeHours * 3600 * 1000 ||
        now() - std::stoll(*rows[0][1]) > kSessionIdleMinutes * 60 * 1000) {
      revoke_session(session_id);
      throw gone;
    }
  }

  // The condition on revoked_at keeps the time of the first revocation and makes repeated calls
  // harmless. Refresh tokens stay in their table; check_session_age() refuses them by the session.
  void revoke_session(const std::string& session_id) {
    db->query("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL",
              {now_text(), session_id});
  }

  // Trades a refresh token for a new one and a new access token; each works once. Spent tokens
  // keep their rows, which is how a second use can be told from an unknown token.
  Response refresh(const Request& req, const Instance& instance) {
    std::string token = text_of(body_of(req), "refresh_token");
    std::string hash = token_hash(token);
    // Finding and spending is one statement, so two requests with the same token can't both get a
    // successor; the later one is treated as a repeated use.
    auto spent = db->query(
        "UPDATE refresh_tokens SET spent_at = ? WHERE token_hash = ? AND spent_at IS NULL "
        "RETURNING session_id",
        {now_text(), hash});
    if (spent.empty()) {
      auto old = db->query("SELECT session_id FROM refresh_tokens WHERE token_hash = ?", {hash});
      if (!old.empty()) {
        // A spent token came back: someone holds a copy. End the whole session.
        revoke_session(*old[0][0]);
        std::cerr << "tovalune-server: accounts: a spent refresh token was presented; session "
                  << *old[0][0] << " is revoked\n";
        throw ApiRefusal{401, "invalid_grant", "the refresh token was already used"};
      }
      throw ApiRefusal{401, "invalid_grant", "the refresh token is unknown"};
    }
    std::string session_id = *spent[0][0];
    auto rows = db->query("SELECT user_id, instance_id FROM sessions WHERE id = ?", {session_id});
    if (rows.empty() || *rows[0][1] != instance.id)
      throw ApiRefusal{401, "invalid_grant", "the refresh token is unknown"};
    // Has to come before last_used_at is updated below, or the idle limit would measure from this
    // very request and never be reached.
    check_session_age(session_id);
    auto user = user_where("id", *rows[0][0], instance.id);
    if (!user) throw ApiRefusal{401, "invalid_grant", "the session has ended"};
    std::string fresh;
    db->transaction([&] {
      db->query("UPDATE sessions SET last_used_at = ? WHERE id = ?", {now_text(), session_id});
      fresh = new_refresh_token(session_id);
    });
    return json_answer(200, token_set(*user, instance, session_id, fresh));
  }

  // The join to sessions limits this to the caller's instance: a token of another instance changes
  // nothing.
  Response revoke(const Request& req, const Instance& instance) {
    std::string token = text_of(body_of(req), "refresh_token");
    auto rows = db->query(
        "SELECT r.session_id FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
        "WHERE r.token_hash = ? AND s.instance_id = ?",
        {token_hash(token), instance.id});
    if (!rows.empty()) revoke_session(*rows[0][0]);
    // The same answer for an unknown token: revoking is idempotent.
    return json_answer(200, {{"data", {{"revoked", true}}}});
  }

  // Reads the columns by position, so it depends on the order in the SELECT of
  // sessions_resource(). A null revoked_at means the session has not been revoked.
  static json session_json(const Row& r) {
    return {{"id", *r[0]},
            {"user_id", *r[1]},
            {"created_at", std::stoll(*r[2])},
            {"last_used_at", std::stoll(*r[3])},
            {"revoked", r[4].has_value()}};
  }

  // rest is what follows "users": "" for the whole list, "/search", or "/<id>". The search is
  // tested before the id branch, which would otherwise look for a user with the id "search".
  Response users_resource(const Request& req, const Instance& instance, const std::string& rest) {
    require_secret(req, instance);
    const char* select = "SELECT id, email, name, password_hash, created_at FROM users ";
    auto list = [&](const std::vector<Row>& rows) {
      json out = json::array();
      for (const auto& r : rows) out.push_back(user_json({*r[0], *r[1], *r[2], *r[3], *r[4]}));
      return json_answer(200, {{"data", out}});
    };
    if (rest.empty() && req.method == "GET") {
      return list(db->query(std::string(select) + "WHERE instance_id = ? ORDER BY created_at",
                            {instance.id}));
    }
    if (rest == "/search" && req.method == "GET") {
      std::string q = req.param("query");
      if (q.starts_with("email:")) q = q.substr(6);
      q = normalise_email(q);
      // The query is a plain substring: LIKE's own wildcards in it are taken literally.
      std::string pattern = "%";
      // "!" is the escape character, so it is escaped itself along with the two wildcards: "a_b"
      // gives "%a!_b%". An empty query gives "%%", which matches every user of the instance.
      for (char ch : q) {
        if (ch == '%' || ch == '_' || ch == '!') pattern += '!';
        pattern += ch;
      }
      pattern += "%";
      return list(db->query(
          std::string(select) + "WHERE instance_id = ? AND email LIKE ? ESCAPE '!' ORDER BY email",
          {instance.id, pattern}));
    }
    // More than one character means that something follows the slash; "/" alone falls through to
    // the 404.
    if (rest.size() > 1) {
      std::string id = rest.substr(1);
      auto user = user_where("id", id, instance.id);
      if (!user) throw ApiRefusal{404, "not_found", "no such user"};
      if (req.method == "GET") return json_answer(200, {{"data", user_json(*user)}});
      if (req.method == "DELETE") {
        delete_user(id, instance.id);
        return json_answer(200, {{"data", {{"deleted", true}, {"id", id}}}});
      }
    }
    throw ApiRefusal{404, "not_found", "no such operation"};
  }

  Response sessions_resource(const Request& req, const Instance& instance,
                             const std::string& rest) {
    require_secret(req, instance);
    const char* select =
        "SELECT s.id, s.user_id, s.created_at, s.last_used_at, s.revoked_at FROM sessions s ";
    auto list = [&](const std::vector<Row>& rows) {
      json out = json::array();
      for (const auto& r : rows) out.push_back(session_json(r));
      return json_answer(200, {{"data", out}});
    };
    if (rest.empty() && req.method == "GET") {
      return list(db->query(std::string(select) + "WHERE s.instance_id = ? ORDER BY s.created_at",
                            {instance.id}));
    }
    if (rest.empty() && req.method == "POST") {
      // A one-time token for a user, taken by sessions/exchange within a minute.
      std::string user_id = text_of(body_of(req), "user_id");
      if (!user_where("id", user_id, instance.id))
        throw ApiRefusal{404, "not_found", "no such user"};
      // Null for challenge and redirect URI marks this as a token that is exchanged without a
      // verifier.
      std::string token = new_grant(instance, user_id, std::nullopt, std::nullopt);
      return json_answer(201, {{"data", {{"token", token}, {"expires_in", kCodeSeconds}}}});
    }
    if (rest == "/search" && req.method == "GET") {
      // Unlike the search for users, this one wants the whole e-mail, normalised as it is in
      // storage.
      return list(db->query(std::string(select) +
                                "JOIN users u ON u.id = s.user_id WHERE s.instance_id = ? AND "
                                "u.email = ? ORDER BY s.created_at",
                            {instance.id, normalise_email(req.param("email"))}));
    }
    if (rest.size() > 1) {
      std::string id = rest.substr(1);
      auto rows = db->query(std::string(select) + "WHERE s.id = ? AND s.instance_id = ?",
                            {id, instance.id});
      if (rows.empty()) throw ApiRefusal{404, "not_found", "no such session"};
      if (req.method == "GET") return json_answer(200, {{"data", session_json(rows[0])}});
      // The row stays and is listed from then on with "revoked" true.
      if (req.method == "DELETE") {
        revoke_session(id);
        return json_answer(200, {{"data", {{"revoked", true}, {"id", id}}}});
      }
    }
    throw ApiRefusal{404, "not_found", "no such operation"};
  }

  // Lets users delete their own account with their access token, without the secret key. The user
  // id comes from the verified token, never from the request.
  Response delete_me(const Request& req, const Instance& instance) {
    std::string token = req.header("x-zarvo-access-token");
    if (token.empty()) throw ApiRefusal{401, "invalid_token", "X-Zarvo-Access-Token is missing"};
    auto caller = verify(token, instance.publishable_key, instance.id);
    if (!caller) {
      // A valid signature of a user who is gone: nothing left to delete.
      auto claims = key.verified_claims(token);
      // verify() also fails when the user no longer exists, so the claims are looked at once more.
      // A token that is otherwise good and whose user is gone gives 404, which tells a client
      // repeating its request that the account is deleted; all else is 401.
      if (claims && claims->value("aud", "") == instance.publishable_key &&
          claims->value("exp", int64_t(0)) * 1000 > now() &&
          !user_where("id", claims->value("sub", ""), instance.id)) {
        throw ApiRefusal{404, "not_found", "no such account"};
      }
      throw ApiRefusal{401, "invalid_token", "the access token is not valid"};
    }
    delete_user(caller->user_id, instance.id);
    return json_answer(200, {{"data", {{"deleted", true}}}});
  }

  // The user with their sessions and grants (by cascade), after what other stores keep of them.
  void delete_user(const std::string& user_id, const std::string& instance_id) {
    // Other stores go first. If that fails, the account remains and the deletion can be repeated;
    // the other way round, the leftover data would have no account to delete it through.
    if (options.forget_user) {
      try {
        options.forget_user(user_id);
      } catch (const std::exception& e) {
        std::cerr << "tovalune-server: the data of a deleted user could not be removed: "
                  << e.what() << "\n";
        throw ApiRefusal{503, "unavailable", "the account's data could not be removed; try again"};
      }
    }
    db->query("DELETE FROM users WHERE id = ? AND instance_id = ?", {user_id, instance_id});
  }

  // The publishable key is required on each route, those with a secret key included, and must
  // belong to the instance in the path. The fixed "sessions/..." routes have to stand above the
  // general branch, which would take "exchange" for a session id and ask for the secret key.
  Response api(const Request& req, const Instance& instance, const std::string& route) {
    std::string key_header = req.header("x-zarvo-publishable-key");
    if (key_header != instance.publishable_key) {
      throw ApiRefusal{401, "invalid_client",
                       key_header.empty() ? "X-Zarvo-Publishable-Key is missing"
                                          : "the publishable key is not this instance's"};
    }
    if (req.method == "POST" && route == "sessions/exchange") return exchange(req, instance);
    if (req.method == "POST" && route == "sessions/refresh") return refresh(req, instance);
    if (req.method == "POST" && route == "sessions/revoke") return revoke(req, instance);
    if (req.method == "POST" && route == "tokens/verify") {
      std::string token = text_of(body_of(req), "token");
      auto caller = verify(token, instance.publishable_key, instance.id);
      if (!caller) throw ApiRefusal{401, "invalid_token", "the token is not valid"};
      return json_answer(200, {{"data",
                                {{"valid", true},
                                 {"user_id", caller->user_id},
                                 {"session_id", caller->session_id},
                                 {"email", caller->email}}}});
    }
    if (req.method == "GET" && route == "session_config") {
      return json_answer(200, {{"data",
                                {{"session_lifetime_hours", kSessionLifetimeHours},
                                 {"session_idle_timeout_minutes", kSessionIdleMinutes},
                                 {"single_session_per_device", false},
                                 {"max_concurrent_sessions", 0}}}});
    }
    if (req.method == "DELETE" && route == "me") return delete_me(req, instance);
    if (route == "users" || route.starts_with("users/"))
      return users_resource(req, instance, route.substr(5));
    if (route == "sessions" || route.starts_with("sessions/"))
      return sessions_resource(req, instance, route.substr(8));
    throw ApiRefusal{404, "not_found", "no such operation"};
  }

  Response discovery(const Request& req) const {
    // The search is "key:value" entries joined by blanks; "publishable_key:<key>" names the
    // instance (a bare key is taken too).
    std::string pk;
    std::string query = req.param("query");
    // Takes one entry a round. In "a publishable_key:pk_1", 22 characters long, the entries end at
    // 1 and 22; pos then becomes 23 and the loop stops. An empty query takes one round with an
    // empty entry.
    for (size_t pos = 0; pos <= query.size();) {
      size_t end = std::min(query.find(' ', pos), query.size());
      std::string entry = query.substr(pos, end - pos);
      // A named entry replaces a bare key found before it, while a bare key counts only as long as
      // nothing else was found. 16 is the length of "publishable_key:".
      if (entry.starts_with("publishable_key:"))
        pk = entry.substr(16);
      else if (pk.empty() && entry.starts_with("pk_"))
        pk = entry;
      pos = end + 1;
    }
    if (pk.empty()) pk = req.header("x-zarvo-publishable-key");
    auto instance = pk.empty() ? std::nullopt : instance_where("publishable_key", pk);
    if (!instance) return api_error({404, "not_found", "no instance has this publishable key"});
    return json_answer(200, {{"instance",
                              {{"id", instance->id},
                               {"publishable_key", instance->publishable_key},
                               {"url", site_url(instance->id)}}}});
  }

  // The single way in, and the place where refusals and database errors become answers: 503 for
  // the latter, with the details only in the log. Other exceptions pass through to the caller.
  Response handle(const Request& req) {
    try {
      // Answers the browser's question before a request from another origin. The "/auth/" paths
      // are left out, since they work with cookies and are meant for this site's own pages.
      if (req.method == "OPTIONS" && !req.path.starts_with("/auth/")) {
        Response res = json_answer(204, nullptr);
        res.body.clear();
        res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        // The secret key's header is not listed, so browsers will not let a page of another origin
        // send it.
        res.set_header("Access-Control-Allow-Headers",
                       "Accept, Content-Type, X-Zarvo-Publishable-Key, X-Zarvo-Access-Token");
        res.set_header("Access-Control-Max-Age", "600");
        return res;
      }
      if (req.path == "/.well-known/jwks.json" && req.method == "GET") {
        Response res = json_answer(200, key.jwks());
        // set_header() would only add a second Cache-Control next to "no-store", so the first one
        // is removed. The public keys may be cached for five minutes.
        res.headers.erase(std::remove_if(res.headers.begin(), res.headers.end(),
                                         [](auto& h) { return h.first == "Cache-Control"; }),
                          res.headers.end());
        res.set_header("Cache-Control", "public, max-age=300");
        return res;
      }
      if (req.path == "/api/v1/instances/search" && req.method == "GET") return discovery(req);
      if (req.path.starts_with("/auth/")) return web(req);
      if (req.path.starts_with("/s/")) {
        // The search starts behind "/s/". For "/s/ins_1/sign-in" the slash is at 8, which gives
        // the id "ins_1" (8 - 3 = 5 characters) and the rest "/sign-in". Without a further slash
        // all that is left is the id.
        size_t slash = req.path.find('/', 3);
        std::string id = req.path.substr(3, slash == std::string::npos ? slash : slash - 3);
        std::string rest = slash == std::string::npos ? "" : req.path.substr(slash);
        auto instance = instance_where("id", id);
        if (!instance) {
          // API callers get JSON and browsers a page. There is no instance here, so the page's
          // policy has no redirect URIs to add.
          if (rest.starts_with("/api/")) return api_error({404, "not_found", "no such instance"});
          return html(404, pages::problem("", "Not found", "There is no such sign-in site."),
                      nullptr);
        }
        // Drops the 8 characters of "/api/v1/", so "/api/v1/me" is routed as "me".
        if (rest.starts_with("/api/v1/")) return api(req, *instance, rest.substr(8));
        if (rest == "/site.css" && req.method == "GET") {
          Response res;
          res.body = pages::stylesheet();
          res.set_header("Content-Type", "text/css; charset=utf-8");
          res.set_header("Cache-Control", "public, max-age=3600");
          res.set_header("X-Content-Type-Options", "nosniff");
          return res;
        }
        if (rest == "/sign-in" && (req.method == "GET" || req.method == "POST"))
          return sign_in_page(req, *instance);
        if (rest == "/sign-out" && (req.method == "GET" || req.method == "POST"))
          return sign_out_page(req, *instance);
        return html(404, pages::problem(site_path(id), "Not found", "There is no such page."),
                    &*instance);
      }
      return api_error({404, "not_found", "no such path"});
    } catch (const ApiRefusal& r) {
      return api_error(r);
    } catch (const DatabaseError& e) {
      std::cerr << "tovalune-server: " << e.what() << "\n";
      return api_error({503, "unavailable", "the account store is not available"});
    }
  }
};

Platform::Platform(std::unique_ptr<Database> db, SigningKey key, PlatformOptions options)
    : impl_(std::make_unique<Impl>(std::move(db), std::move(key), std::move(options))) {}
Platform::~Platform() = default;

// Tells the surrounding server which paths to pass to handle(). It may claim more than handle()
// serves; the rest is answered there with 404.
bool Platform::owns(std::string_view path) {
  return path.starts_with("/s/") || path.starts_with("/api/v1/") || path.starts_with("/auth/") ||
         path == "/.well-known/jwks.json";
}

Response Platform::handle(const Request& req) { return impl_->handle(req); }

// The empty instance id accepts tokens of any instance, so the audience is what narrows it. An
// empty audience accepts all of them.
std::optional<Caller> Platform::verify_access_token(std::string_view token,
                                                    std::string_view audience) const {
  return impl_->verify(token, audience, "");
}

// Throws std::invalid_argument unless the URI can be registered. The steps build on each other,
// because refuse() always throws and later ones rely on what earlier ones ruled out. Accepted URIs
// go into Location headers and the page's policy as they are.
void check_redirect_uri(const std::string& uri) {
  auto refuse = [&uri](const std::string& why) {
    throw std::invalid_argument("the redirect URI \"" + uri + "\" " + why);
  };
  if (uri.empty() || uri.size() > 2048) refuse("must have 1 to 2048 characters");
  for (unsigned char c : uri) {
    // Printable ASCII only, without what a policy, a header or an attribute would split on.
    if (c <= 0x20 || c >= 0x7f ||
        std::string_view("\"'<>\\`;,{}|^").find(static_cast<char>(c)) != std::string_view::npos) {
      refuse("holds a character that is not allowed there");
    }
  }
  // with_query() appends at the end, so after a "#" the code would become part of the fragment,
  // which is not sent to the app's server.
  if (uri.find('#') != std::string::npos) refuse("must not have a fragment");
  const size_t colon = uri.find(':');
  const std::string scheme = colon == std::string::npos ? "" : uri.substr(0, colon);
  // Capitals are refused and not converted, so the plain comparisons with "http", "https" and the
  // list below can't be passed by with another spelling.
  const bool scheme_ok =
      !scheme.empty() && std::islower(static_cast<unsigned char>(scheme[0])) &&
      std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::islower(c) || std::isdigit(c) || c == '+' || c == '-' || c == '.';
      });
  // scheme_ok has to be tested first: without a colon the scheme is empty and this stops there,
  // while compare() would throw out_of_range at npos.
  if (!scheme_ok || uri.compare(colon, 3, "://") != 0) {
    refuse("must be an absolute address (scheme://...)");
  }
  for (const char* page_scheme : {"javascript", "data", "vbscript", "file", "blob", "about"}) {
    if (scheme == page_scheme) refuse("must not run or show something in the browser itself");
  }
  const size_t start = colon + 3;
  const std::string authority = uri.substr(start, uri.find_first_of("/?", start) - start);
  if (authority.find('@') != std::string::npos) refuse("must not hold a user name");
  // For an app's own scheme what follows "://" is the app's affair, so there is no host or port to
  // check.
  if (scheme != "http" && scheme != "https") return;
  // The host (an IPv6 one in brackets), then ":port" or nothing.
  const size_t host_end =
      authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  if (host_end == 0) refuse("must name a host");
  const std::string host = authority.substr(0, host_end);
  const std::string rest = host_end >= authority.size() ? "" : authority.substr(host_end);
  if (host.empty()) refuse("must name a host");
  // The rest must be a colon and then digits up to the very end. ":" alone has no digits, ":80a"
  // stops before the end, and ":70000" is above the range; all three are refused.
  if (!rest.empty()) {
    int port = 0;
    const char* first = rest.data() + 1;
    const char* last = rest.data() + rest.size();
    auto [end, error] = std::from_chars(first, last, port);
    if (rest[0] != ':' || first == last || error != std::errc() || end != last || port < 1 ||
        port > 65535) {
      refuse("must have a port from 1 to 65535");
    }
  }
  // Codes travel in the address, so plain http is accepted only where it does not leave the
  // machine. The host must match exactly.
  if (scheme == "http" && host != "127.0.0.1" && host != "[::1]" && host != "localhost") {
    refuse("must be https unless it is on this machine (127.0.0.1, [::1], localhost)");
  }
}

// All URIs are checked before anything is stored, so one bad entry means no instance. The secret
// key is in the returned value and nowhere else: the database gets its hash, so it can't be shown
// again.
NewInstance Platform::create_instance(const std::vector<std::string>& redirect_uris) {
  if (redirect_uris.empty()) throw std::invalid_argument("an instance needs a redirect URI");
  for (const auto& uri : redirect_uris) check_redirect_uri(uri);
  // discovery() recognises a bare key by the "pk_" in front, so the two have to agree.
  NewInstance made{random_id("ins_"), "pk_" + random_secret(24), "sk_" + random_secret(32)};
  impl_->db->query(
      "INSERT INTO instances (id, publishable_key, secret_key_hash, redirect_uris, created_at) "
      "VALUES (?, ?, ?, ?, ?)",
      {made.id, made.publishable_key, token_hash(made.secret_key), json(redirect_uris).dump(),
       impl_->now_text()});
  return made;
}

// Turns on the "/auth/" pages for this instance, or off with an empty key. The key is not looked
// up here; if no instance has it, those paths answer 404.
void Platform::set_site_instance(const std::string& publishable_key) {
  impl_->options.site_publishable_key = publishable_key;
}

std::string Platform::site_url(const std::string& instance_id) const {
  return impl_->site_url(instance_id);
}

// The reference is valid only as long as this Platform exists.
Database& Platform::database() { return *impl_->db; }

}  // namespace tovalune::server::accounts
