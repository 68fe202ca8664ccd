/*
 * Runs test servers and stores for account and sync tests, and plays the browser against them over
 * loopback HTTP. Stores come either from a SQLite file in the test's directory or from a new
 * database on one PostgreSQL server shared by the whole process. A PlatformServer takes ownership
 * of such stores, serves on its own thread and stops in its destructor. Browser keeps cookies
 * between requests, and the sign-up helper uses it to walk from the sign-in page to an access
 * token.
 */
#include "accounts_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>

namespace tovalune::server::testing {

namespace {

// An empty url is the one sign of failure: the constructor never throws for a failed script, and
// the destructor then has nothing to stop. The dir member outlives the destructor's body, so the
// stop command still names a live TempDir.
struct PostgresServer {
  TempDir dir;
  std::string url;
  std::string why_not;
  bool missing = false;
  PostgresServer() {
    std::string script = std::string(TOVALUNE_SOURCE_DIR) + "/scripts/postgres-for-tests.sh";
    // The script's stdout is read as the URL, so stderr goes to a file and cannot mix with it.
    std::string command = "bash '" + script + "' start '" + dir.path.string() + "' 2>'" +
                          (dir.path / "start.err").string() + "'";
    FILE* out = popen(command.c_str(), "r");
    char buf[512];
    while (out != nullptr && fgets(buf, sizeof buf, out) != nullptr) url += buf;
    // Output is drained before pclose waits for the script. A failed popen counts as -1, which is
    // no normal exit, so it is reported as a failed start and not as a missing package.
    int status = out != nullptr ? pclose(out) : -1;
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    if (status != 0 || url.empty()) {
      missing = WIFEXITED(status) && WEXITSTATUS(status) == 3;
      why_not = missing ? "Debian's postgresql package is not installed"
                        : "scripts/postgres-for-tests.sh could not start PostgreSQL; see " +
                              (dir.path / "start.err").string();
      // A script that printed something and then failed must not pass for a running server.
      url.clear();
    }
  }
  ~PostgresServer() {
    if (!url.empty()) {
      run_command("bash '" + std::string(TOVALUNE_SOURCE_DIR) +
                  "/scripts/postgres-for-tests.sh' stop '" + dir.path.string() + "'");
    }
  }
};

}  // namespace

std::optional<std::string> fresh_postgres_database(std::string* why_not) {
  // Started by the first call and stopped at process exit. A failed start is remembered too: later
  // calls give the same answer without running the script again.
  static PostgresServer server;
  if (server.url.empty()) {
    // Only a machine without the package skips; a server that fails to start is a failure.
    if (!server.missing) throw std::runtime_error(server.why_not);
    if (why_not) *why_not = server.why_not;
    return std::nullopt;
  }
  std::random_device rd;
  // The leading letter is needed because an unquoted SQL identifier cannot begin with a digit. Two
  // 32-bit numbers add at most 20 digits, well within PostgreSQL's 63-byte limit for names.
  std::string name = "t" + std::to_string(rd()) + std::to_string(rd());
  auto admin = accounts::open_database(server.url);
  admin->query("CREATE DATABASE " + name);
  std::string url = server.url;
  // Swaps only the database name and keeps the connection parameters: "/postgres?a=b" becomes
  // "/t12?a=b". The script's URL must therefore contain "/postgres?", which is the 10 characters
  // replaced.
  url.replace(url.find("/postgres?"), 10, "/" + name + "?");
  return url;
}

// A null result means the test should skip, with the reason in why_not. Opening "sqlite" twice
// with one dir reaches the same file, while any other engine name gets a new, empty PostgreSQL
// database on each call.
std::unique_ptr<accounts::Database> open_store(const std::string& engine, const TempDir& dir,
                                               std::string* why_not) {
  if (engine == "sqlite") return accounts::open_database((dir.path / "accounts.db").string());
  auto url = fresh_postgres_database(why_not);
  if (!url) return nullptr;
  return accounts::open_database(*url);
}

std::unique_ptr<store::SyncStore> open_sync_store(const std::string& engine, const TempDir& dir,
                                                  std::string* why_not) {
  if (engine == "sqlite") return store::open_sync_store((dir.path / "sync.db").string());
  auto url = fresh_postgres_database(why_not);
  if (!url) return nullptr;
  return store::open_sync_store(*url);
}

PlatformServer::PlatformServer(std::unique_ptr<accounts::Database> db, const TempDir& dir,
                               TestClock& clock, bool loopback_only,
                               std::unique_ptr<store::SyncStore> sync) {
  Config config;
  config.data = dir.path;
  config.speaker = "off";
  config.listener = "off";
  config.coach = "off";
  engines_ = start_engines(config);
  server_ = std::make_unique<http::AppServer>(engines_, access::AccessPolicy(loopback_only, {}),
                                              std::vector<std::string>{});
  // Port 0 lets the system pick a free port, so binding must come before base_url is built from
  // it.
  port_ = server_->bind("127.0.0.1", 0);
  accounts::PlatformOptions options;
  options.base_url = base();
  // Holds the test's clock by reference, so the clock must outlive the platform.
  options.now_ms = [&clock] { return clock.ms.load(); };
  options.secure_cookies = false;
  // As the server's start does: the platform empties a deleted user's documents.
  if (sync) {
    // A non-owning pointer, taken before the store is moved into the sync service.
    documents_ = sync.get();
    sync_ = std::make_unique<sync::SyncService>(
        std::move(sync), sync::CursorKey::load_or_create(dir.path / "sync-cursor-key"));
    // Captures a bare pointer, so sync_ must still exist whenever the platform calls this.
    options.forget_user = [documents = sync_.get()](const std::string& user_id) {
      documents->forget(user_id);
    };
  }
  platform_ = std::make_unique<accounts::Platform>(
      std::move(db), accounts::SigningKey::load_or_create(dir.path / "signing-key.pem"), options);
  // Routes are mounted before the thread starts serving, and the constructor returns only once the
  // server is running.
  server_->mount_accounts(*platform_, "", sync_.get());
  thread_ = std::thread([this] { server_->run(); });
  server_->wait_until_running();
}

PlatformServer::~PlatformServer() {
  // Stopping lets run() return so that join can finish; destroying a thread that was not joined
  // would terminate the process.
  server_->stop();
  thread_.join();
  server_.reset();  // its routes' workers, before the platform and the sync service they use
}

httplib::Client PlatformServer::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30);
  return c;
}

std::string Browser::cookie_header() const {
  std::string out;
  for (const auto& [k, v] : cookies) out += (out.empty() ? "" : "; ") + k + "=" + v;
  return out;
}

// Keeps only name and value: "sid=abc; Path=/" stores sid as abc. A failed request leaves the jar
// unchanged.
void Browser::keep_cookies(const httplib::Result& res) {
  if (!res) return;
  for (const auto& [name, value] : res->headers) {
    if (name != "Set-Cookie") continue;
    std::string pair = value.substr(0, value.find(';'));
    size_t eq = pair.find('=');
    std::string k = pair.substr(0, eq), v = pair.substr(eq + 1);
    // Servers delete a cookie by sending it empty or with Max-Age=0.
    if (v.empty() || value.find("Max-Age=0") != std::string::npos)
      cookies.erase(k);
    else
      cookies[k] = v;
  }
}

// Redirects are not followed, which is the client's default, so callers see the 303 itself with
// its Location header.
httplib::Result Browser::get(const std::string& path) {
  auto res = server.client().Get(path, {{"Cookie", cookie_header()}});
  keep_cookies(res);
  return res;
}

httplib::Result Browser::post_form(const std::string& path, const httplib::Params& fields,
                                   const std::string& origin) {
  httplib::Headers headers{{"Cookie", cookie_header()}};
  // An empty origin sends no Origin header at all.
  if (!origin.empty()) headers.emplace("Origin", origin);
  auto res = server.client().Post(path, headers, fields);
  keep_cookies(res);
  return res;
}

std::string sign_up_for_access_token(const PlatformServer& server,
                                     const accounts::NewInstance& instance,
                                     const std::string& email) {
  // A verifier and its S256 challenge.
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWjWXGIAm";
  const std::string challenge = "xJr2XTBNrOMJssi-dttZI-z5mmdGO7_fX9LhknErTLY";
  const std::string redirect = "http://127.0.0.1:47823/auth";
  httplib::Params p{
      {"redirect_uri", redirect}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}};
  std::string site = "/s/" + instance.id;
  Browser b{server, {}};
  // The page is fetched first because the form post needs its csrf field and any cookies set with
  // it.
  auto page = b.get(site + "/sign-in?" + httplib::detail::params_to_query_str(p));
  if (!page || page->status != 200) throw std::runtime_error("the sign-in page did not open");
  auto done = b.post_form(site + "/sign-in", {{"csrf", hidden_value(page->body, "csrf")},
                                              {"redirect_uri", redirect},
                                              {"code_challenge", challenge},
                                              {"code_challenge_method", "S256"},
                                              {"action", "sign_up"},
                                              {"email", email},
                                              {"password", "violet harbor lantern"},
                                              {"name", "Ana"}});
  if (!done || done->status != 303) throw std::runtime_error("signing up failed");
  // The code is read from the redirect's Location, so nothing has to listen on the redirect
  // address.
  std::string code = query_value(done->get_header_value("Location"), "code");
  nlohmann::json body{{"code", code}, {"code_verifier", verifier}, {"redirect_uri", redirect}};
  // Sent by a plain client without the browser's cookies; the code, the verifier and the
  // publishable key go in the request itself.
  auto res = server.client().Post(site + "/api/v1/sessions/exchange",
                                  {{"X-Zarvo-Publishable-Key", instance.publishable_key}},
                                  body.dump(), "application/json");
  if (!res || res->status != 200) throw std::runtime_error("the code exchange failed");
  return nlohmann::json::parse(res->body)["data"]["access_token"];
}

// Finds a field only when value directly follows name, as in name="csrf" value="k9", which gives
// k9. The text is returned as it stands, with no HTML entities decoded, and a missing field gives
// "".
std::string hidden_value(const std::string& html, const std::string& name) {
  std::string marker = "name=\"" + name + "\" value=\"";
  size_t at = html.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  return html.substr(at, html.find('"', at) - at);
}

// Percent escapes are decoded, so "?code=a%2Fb" gives a/b. A missing parameter and an empty one
// both give "".
std::string query_value(const std::string& url, const std::string& name) {
  size_t q = url.find('?');
  if (q == std::string::npos) return "";
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(q + 1), params);
  auto it = params.find(name);
  return it == params.end() ? "" : it->second;
}

}  // namespace tovalune::server::testing
