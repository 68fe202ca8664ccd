/*
 * Answers three groups of requests: the account platform's pages and API, a learner's own data,
 * and the files of the built front end. Platform requests are translated into the platform's own
 * types, handled on the calling thread and translated back. Learner requests are first tied to a
 * caller by their bearer token; work on the synced data then goes to a small pool, whose task
 * carries a copy of the Reply, and the handler answers "busy" itself when the queue refuses the
 * task. Site requests are resolved to a real path and checked against the root before anything is
 * read.
 */
#include "http/account_routes.h"

#include <httplib.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "accounts/platform.h"
#include "common/json_limits.h"
#include "common/text.h"
#include "sync/sync_service.h"

namespace tovalune::server::http {

using nlohmann::json;

std::optional<accounts::Caller> caller_of(const accounts::Platform& platform,
                                          const std::string& authorization) {
  // The prefix is seven characters with its space, so "Bearer abc" hands "abc" to the platform.
  // Anything else, an empty header too, counts as not signed in and is not looked up.
  if (!authorization.starts_with("Bearer ")) return std::nullopt;
  return platform.verify_access_token(authorization.substr(7));
}

Response store_unavailable(const std::exception& e) {
  std::cerr << "tovalune-server: " << e.what() << "\n";
  return Response::busy("the account store is not available; try again");
}

size_t AccountRoutes::body_limit(const Request& head) const {
  return head.method == "POST" || head.method == "DELETE" ? kMaxAccountBodyBytes : 0;
}

void AccountRoutes::handle(Request req, Reply reply) {
  accounts::Request in;
  in.method = req.method;
  in.path = req.path;
  in.remote_address = req.remote_address;
  httplib::Params query;
  httplib::detail::parse_query_text(req.query, query);
  for (const auto& [name, value] : query) in.query.emplace(name, value);
  // A header name that comes twice keeps its last value, as each assignment overwrites the one
  // before.
  for (const auto& [name, value] : req.headers) in.headers[name] = value;
  if (req.media_type() == "application/x-www-form-urlencoded") {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    for (const auto& [name, value] : form) in.form.emplace(name, value);
  }
  // Moved only after the form has been parsed from it; the platform gets the raw body as well as
  // the parsed form.
  in.body = std::move(req.body);
  accounts::Response out = platform_.handle(in);
  Response r;
  r.status = out.status;
  r.body = std::move(out.body);
  // Kept one by one: Set-Cookie may come more than once.
  for (auto& [name, value] : out.headers) r.headers.emplace_back(name, value);
  if (!r.has_header("Content-Type")) r.set_header("Content-Type", "text/plain");
  reply(std::move(r));
}

namespace {

constexpr size_t kStoreWorkers = 4;
constexpr size_t kStoreQueue = 32;

// With the replace handler, bytes that are not valid UTF-8 are written as U+FFFD; the default
// handler would throw from dump instead.
Response json_response(int status, const json& body) {
  return Response::content(status, body.dump(-1, ' ', false, json::error_handler_t::replace),
                           "application/json");
}

}  // namespace

// The pool exists exactly when there is a sync service, so the handlers test sync_ before they
// touch store_calls_.
LearnerRoutes::LearnerRoutes(accounts::Platform& platform, sync::SyncService* sync)
    : platform_(platform),
      sync_(sync),
      store_calls_(
          sync ? std::make_unique<WorkPool<NoEngine>>(no_engines(kStoreWorkers), kStoreQueue)
               : nullptr) {}

size_t LearnerRoutes::body_limit(const Request& head) const {
  return head.path == "/v1/sync" && head.method == "POST" && sync_ ? sync::kMaxRequestBytes : 0;
}

void LearnerRoutes::handle(Request req, Reply reply) {
  // Without a sync service "/v1/sync" ends in the 404 below, before any token is looked at.
  bool is_sync = req.path == "/v1/sync" && sync_ != nullptr;
  if (req.path != "/v1/me" && !is_sync) return reply(Response::error(404, "not found"));
  std::optional<accounts::Caller> caller;
  try {
    // An unreadable account store is answered as busy and not as 401, so an outage does not tell
    // the learner to sign in again.
    caller = caller_of(platform_, req.header("authorization"));
  } catch (const accounts::DatabaseError& e) {
    return reply(store_unavailable(e));
  }
  if (!caller) return reply(Response::error(401, "sign in first"));  // revoked since the check
  if (is_sync) {
    if (req.method != "POST") return reply(Response::error(405, "method not allowed"));
    return handle_sync(std::move(req), caller->user_id, std::move(reply));
  }
  if (req.method == "DELETE") {
    // Without a sync service there is no synced data to forget, so the deletion succeeds at once.
    if (sync_ == nullptr) {
      Response r;
      r.status = 204;
      return reply(std::move(r));
    }
    // The user id is copied because caller ends with this call, while the task may run later. The
    // reply is copied too, so it can still be used below when the queue is full.
    bool queued = store_calls_->try_submit([this, user = caller->user_id, reply](NoEngine&) {
      try {
        // 204 is sent only once forget has returned. A store failure becomes a busy answer that
        // invites a retry, and any other exception a 500.
        sync_->forget(user);
      } catch (const store::DatabaseError& e) {
        std::clog << "me: the learner's data could not be removed: " << e.what() << "\n";
        return reply(
            Response::busy("me: the store is not available; nothing was removed, try again"));
      } catch (const std::exception& e) {
        std::clog << "me: the learner's data could not be removed: " << e.what() << "\n";
        return reply(Response::error(500, "me: the data could not be removed; try again"));
      }
      Response r;
      r.status = 204;
      reply(std::move(r));
    });
    if (!queued) reply(Response::busy("me: the store is busy"));
    return;
  }
  if (req.method != "GET") return reply(Response::error(405, "method not allowed"));
  reply(Response::content(
      200, json{{"id", caller->user_id}, {"email", caller->email}, {"name", caller->name}}.dump(),
      "application/json"));
}

void LearnerRoutes::handle_sync(Request req, const std::string& user_id, Reply reply) {
  if (req.media_type() != "application/json") {
    return reply(Response::error(415, "sync: send the body as application/json"));
  }
  // Shared, so that copying the task does not copy the whole body.
  auto body = std::make_shared<std::string>(std::move(req.body));
  bool queued = store_calls_->try_submit([this, body, user_id, reply](NoEngine&) {
    // Parsing happens on the worker too, which keeps a large body from holding up the connection
    // thread.
    json request;
    try {
      request = parse_outside_json(*body);
    } catch (const JsonTooDeep& e) {
      return reply(Response::error(400, std::string("sync: the body is ") + e.what()));
    }
    // The parser reports bad syntax as a discarded value and excessive nesting as an exception,
    // hence two separate refusals.
    if (request.is_discarded()) return reply(Response::error(400, "sync: the body is not JSON"));
    auto outcome = sync_->sync(user_id, request);
    // Sent through busy, so that a failing store and a full queue look alike to the client.
    if (outcome.status == 503) return reply(Response::busy(outcome.body.value("error", "")));
    reply(json_response(outcome.status, outcome.body));
  });
  if (!queued) reply(Response::busy("sync: the store is busy"));
}

namespace {

std::string type_of(const std::filesystem::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".mp3", "audio/mpeg"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".webmanifest", "application/manifest+json"}};
  // Only the last extension counts, in lower case: "LOGO.PNG" is image/png, while "app.js.map" has
  // ".map" and falls through to application/octet-stream.
  std::string ext = to_lower(file.extension().string());
  for (auto [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

}  // namespace

// Links in the root itself are resolved once here; the comparison in handle needs both paths in
// resolved form.
SiteRoutes::SiteRoutes(std::filesystem::path root)
    : root_(std::filesystem::weakly_canonical(std::move(root))) {}

void SiteRoutes::handle(Request req, Reply reply) {
  if (req.method != "GET" && req.method != "HEAD") {
    return reply(Response::error(405, "method not allowed"));
  }
  // Decoded before the checks, so "%00" is seen as the NUL it stands for, which would cut the path
  // short in a system call. The false keeps "+" as a plus sign.
  std::string decoded = httplib::detail::decode_url(req.path, false);
  if (!decoded.starts_with("/") || decoded.find('\0') != std::string::npos) {
    return reply(Response::error(400, "bad path"));
  }
  // Only files inside the folder: "..", links out of it and folders are refused.
  std::filesystem::path wanted = root_ / std::filesystem::path(decoded.substr(1));
  std::error_code ec;
  if (std::filesystem::is_directory(wanted, ec)) wanted /= "index.html";
  // Resolves ".." and links as far as the path exists. A missing file is no error at this point;
  // the regular file test below turns it into a 404.
  std::filesystem::path real = std::filesystem::weakly_canonical(wanted, ec);
  // Compares whole path components: with the root /srv/site, /srv/site/a.js runs through all of
  // the root, but /srv/site-old/a.js stops at the last component, where a plain text prefix would
  // have matched. Passing both ends also covers a real path shorter than the root.
  auto [root_end, _] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
  if (ec || root_end != root_.end() || !std::filesystem::is_regular_file(real, ec)) {
    return reply(Response::error(404, "not found"));
  }
  std::ifstream in(real, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // A file that could not be opened fails here without eof and gives 500; an empty file passes and
  // is served with an empty body.
  if (!in && !in.eof()) return reply(Response::error(500, "the file could not be read"));
  // The type is taken from the resolved path, so a link is typed by its target's extension.
  Response r = Response::content(200, req.method == "HEAD" ? "" : body.str(), type_of(real));
  // Makes browsers keep to the type given above instead of guessing one from the content.
  r.set_header("X-Content-Type-Options", "nosniff");
  // same-origin: the "/auth/..." calls are checked by their real Origin.
  r.set_header("Referrer-Policy", "same-origin");
  reply(std::move(r));
}

}  // namespace tovalune::server::http
