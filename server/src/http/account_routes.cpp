#include "http/account_routes.h"

#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "accounts/platform.h"
#include "common/text.h"

namespace tovalune::server::http {

using nlohmann::json;

std::optional<accounts::Caller> caller_of(const accounts::Platform& platform,
                                          const std::string& authorization) {
  if (!authorization.starts_with("Bearer ")) return std::nullopt;
  return platform.verify_access_token(authorization.substr(7));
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
  for (const auto& [name, value] : req.headers) in.headers[name] = value;
  if (req.media_type() == "application/x-www-form-urlencoded") {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    for (const auto& [name, value] : form) in.form.emplace(name, value);
  }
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

size_t LearnerRoutes::body_limit(const Request&) const { return 0; }

void LearnerRoutes::handle(Request req, Reply reply) {
  if (req.path != "/v1/me") return reply(Response::error(404, "not found"));
  if (req.method == "DELETE") {
    // The server keeps no other data of a learner yet: forgetting it is done at once.
    Response r;
    r.status = 204;
    return reply(std::move(r));
  }
  if (req.method != "GET") return reply(Response::error(405, "method not allowed"));
  auto caller = caller_of(platform_, req.header("authorization"));
  if (!caller) return reply(Response::error(401, "sign in first"));  // revoked since the check
  reply(Response::content(
      200, json{{"id", caller->user_id}, {"email", caller->email}, {"name", caller->name}}.dump(),
      "application/json"));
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
  std::string ext = to_lower(file.extension().string());
  for (auto [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

}  // namespace

SiteRoutes::SiteRoutes(std::filesystem::path root)
    : root_(std::filesystem::weakly_canonical(std::move(root))) {}

void SiteRoutes::handle(Request req, Reply reply) {
  if (req.method != "GET" && req.method != "HEAD") {
    return reply(Response::error(405, "method not allowed"));
  }
  std::string decoded = httplib::detail::decode_url(req.path, false);
  if (!decoded.starts_with("/") || decoded.find('\0') != std::string::npos) {
    return reply(Response::error(400, "bad path"));
  }
  // Only files inside the folder: "..", links out of it and folders are refused.
  std::filesystem::path wanted = root_ / std::filesystem::path(decoded.substr(1));
  std::error_code ec;
  if (std::filesystem::is_directory(wanted, ec)) wanted /= "index.html";
  std::filesystem::path real = std::filesystem::weakly_canonical(wanted, ec);
  auto [root_end, _] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
  if (ec || root_end != root_.end() || !std::filesystem::is_regular_file(real, ec)) {
    return reply(Response::error(404, "not found"));
  }
  std::ifstream in(real, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  if (!in && !in.eof()) return reply(Response::error(500, "the file could not be read"));
  Response r = Response::content(200, req.method == "HEAD" ? "" : body.str(), type_of(real));
  r.set_header("X-Content-Type-Options", "nosniff");
  // same-origin: the "/auth/..." calls are checked by their real Origin.
  r.set_header("Referrer-Policy", "same-origin");
  reply(std::move(r));
}

}  // namespace tovalune::server::http
