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

}  // namespace

bool may_open(const std::string& url, const std::string& account_url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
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

}  // namespace tovalune::shell
