#include "shell/url_policy.h"

#include <glib.h>

#include <memory>

namespace tovalune::shell {

namespace {

bool below(const std::string& url, const std::string& base) {
  if (base.empty() || !url.starts_with(base)) return false;
  if (url.size() == base.size() || base.back() == '/') return true;
  char next = url[base.size()];
  return next == '/' || next == '?' || next == '#';
}

// Characters a handler or a browser's address bar may act on or show other than they read:
// C1 controls, direction overrides and isolates, invisible separators.
bool is_hidden_control(gunichar c) {
  return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

}  // namespace

bool may_open(const std::string& url, const std::string& account_url) {
  if (url.size() > kMaxUrlBytes) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  if (!g_utf8_validate_len(url.data(), url.size(), nullptr)) return false;
  for (const char* p = url.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    if (is_hidden_control(g_utf8_get_char(p))) return false;
  }
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme == "http" || scheme == "https") {
    const char* host = g_uri_get_host(uri.get());
    return host != nullptr && *host != '\0';
  }
  if (scheme == "mailto" || scheme == "tel") return true;
  return below(url, account_url);
}

std::string shortened(const std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Cut at a character boundary, so a shortened UTF-8 text stays valid.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return text.substr(0, cut) + "\u2026";
}

}  // namespace tovalune::shell
