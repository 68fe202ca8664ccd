// Serves the packaged pages on the app's own scheme: tovalune-app://app/<path>.
// The files come from a lookup (the compiled-in resource bundle in the app, a map in tests).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings.h"

namespace tovalune::shell {

inline constexpr const char* kPageScheme = "tovalune-app";
inline constexpr const char* kPageHost = "app";

struct PageResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::string csp;  // the Content-Security-Policy header, on every response
};

// The bundle path ("assets/x.js") of a request path ("/assets/x.js"), or nullopt when the path
// can never name a bundle file: bad percent-encoding, NUL, backslash, empty, "." or ".."
// segments (also when percent-encoded). "/" is the start page.
std::optional<std::string> bundle_path(std::string_view request_path);

// True for an address of the app's own pages (scheme tovalune-app, host app): the only pages
// the main frame may show, the bridge answers and the microphone is granted to.
bool is_app_page(const char* uri);

// The MIME type by file extension; application/octet-stream for unknown ones.
std::string mime_type(std::string_view path);

using BundleLookup = std::function<std::optional<std::string>(const std::string& path)>;

class PageServer {
 public:
  PageServer(Settings settings, std::vector<std::string> script_hashes, BundleLookup lookup,
             std::function<std::string()> nonce_source);

  // The response for a request of the given host and (still percent-encoded) path.
  PageResponse serve(std::string_view host, std::string_view path) const;

 private:
  Settings settings_;
  std::vector<std::string> script_hashes_;
  BundleLookup lookup_;
  std::function<std::string()> nonce_source_;
};

}  // namespace tovalune::shell
