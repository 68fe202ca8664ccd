/*
 * Answers page requests from a bundle lookup and attaches a content policy to each response. A
 * request path is decoded and checked first, and only a clean key reaches the lookup; a wrong
 * host, a bad path and a missing file all end in the same 404. HTML gets a fresh nonce before it
 * is sent, so its policy can be built only after the body is ready.
 */
#include "shell/page_server.h"

#include <glib.h>

#include <algorithm>
#include <map>

#include "shell/csp.h"

namespace tovalune::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes once only: "%2e" becomes ".", while "%252e" becomes the plain text "%2e". A '%' without
// two hex digits fails the whole text.
std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Both digits must lie inside the text: in "a%20" i is 1 and 3 < 4 passes, in "a%2" 3 >= 3
    // fails.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = hex_value(in[i + 1]);
    int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

}  // namespace

// The checks run on the decoded text, so "/%2e%2e/x" is refused just like "/../x". An encoded
// slash likewise separates segments.
std::optional<std::string> bundle_path(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;
  auto decoded = percent_decode(request_path.substr(1));
  if (!decoded) return std::nullopt;
  if (decoded->empty()) return "index.html";
  if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) {
    return std::nullopt;
  }
  std::size_t start = 0;
  // The `<=` gives a trailing slash its empty last segment: "assets/" has size 7, the second round
  // starts at 7, finds nothing and refuses the path. With "a/b" start ends at 4, past size 3.
  while (start <= decoded->size()) {
    std::size_t end = decoded->find('/', start);
    if (end == std::string::npos) end = decoded->size();
    std::string_view segment(decoded->data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return decoded;
}

bool is_app_page(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return false;
  const bool ok = g_strcmp0(g_uri_get_scheme(parsed), kPageScheme) == 0 &&
                  g_strcmp0(g_uri_get_host(parsed), kPageHost) == 0 &&
                  g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return ok;
}

std::string mime_type(std::string_view path) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"html", "text/html"},        {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"}, {"map", "application/json"},
      {"wasm", "application/wasm"}, {"woff2", "font/woff2"},      {"woff", "font/woff"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},          {"png", "image/png"},
      {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},         {"ogg", "audio/ogg"},
      {"txt", "text/plain"},
  };
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot + 1));
  // Makes "LOGO.PNG" match the lower-case keys.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return g_ascii_tolower(c); });
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

PageServer::PageServer(Settings settings, std::vector<std::string> script_hashes,
                       BundleLookup lookup, std::function<std::string()> nonce_source)
    : settings_(std::move(settings)),
      script_hashes_(std::move(script_hashes)),
      lookup_(std::move(lookup)),
      nonce_source_(std::move(nonce_source)) {}

PageResponse PageServer::serve(std::string_view host, std::string_view path) const {
  PolicyExtras extras;
  extras.script_hashes = script_hashes_;
  PageResponse response;
  std::optional<std::string> file;
  // Another host leaves the key empty, so the lookup is not called for it.
  std::optional<std::string> key = host == kPageHost ? bundle_path(path) : std::nullopt;
  if (key) file = lookup_(*key);
  if (!file) {
    response.status = 404;
    response.mime = "text/plain";
    response.body = "not found";
    response.csp = build_csp(settings_, extras);
    return response;
  }
  response.mime = mime_type(*key);
  if (response.mime.starts_with("text/html")) {
    // Asked for anew on each HTML response, as a nonce that repeats could be predicted. It enters
    // the policy for scripts or styles only where apply_nonce reports one.
    const std::string nonce = nonce_source_();
    NoncedHtml page = apply_nonce(*file, nonce);
    if (page.script_nonce) extras.script_nonce = nonce;
    if (page.style_nonce) extras.style_nonce = nonce;
    response.body = std::move(page.html);
  } else {
    response.body = std::move(*file);
  }
  response.csp = build_csp(settings_, extras);
  return response;
}

}  // namespace tovalune::shell
