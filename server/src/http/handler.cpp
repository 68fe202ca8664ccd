/*
 * Matches header names without regard to case in a plain list of pairs, and builds the ready-made
 * answers in layers: busy adds a header to error, which puts JSON into content.
 */
#include "http/handler.h"

#include <nlohmann/json.hpp>

#include "common/text.h"

namespace tovalune::server::http {

namespace {
// Comparing the sizes first spares the two lower-case copies for most names that differ.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && to_lower(std::string(a)) == to_lower(std::string(b));
}
}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return "";
}

std::string Request::media_type() const {
  std::string type = header("content-type");
  // Without a ";" find gives npos and substr keeps the whole value. "Text/HTML;charset=utf-8"
  // becomes "text/html"; a request without the header gives "".
  return to_lower(collapse_whitespace(type.substr(0, type.find(';'))));
}

void Response::set_header(std::string name, std::string value) {
  for (auto& [n, v] : headers) {
    if (same_name(n, name)) {
      // Replaced in place, so setting a name twice leaves one entry, at its first position.
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

bool Response::has_header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return true;
  }
  return false;
}

std::string Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return "";
}

Response Response::content(int status, std::string body, std::string type) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.set_header("Content-Type", std::move(type));
  return r;
}

Response Response::error(int status, const std::string& text) {
  // The replace handler turns invalid UTF-8 in the text into U+FFFD; the default one would throw
  // while the error is being reported.
  return content(status,
                 nlohmann::json{{"error", text}}.dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace),
                 "application/json");
}

Response Response::busy(const std::string& text, int retry_after_seconds) {
  Response r = error(503, text);
  r.set_header("Retry-After", std::to_string(retry_after_seconds));
  return r;
}

}  // namespace tovalune::server::http
