// The content security policy of the packaged pages and the per-load nonce.
#pragma once

#include <string>
#include <vector>

#include "shell/settings.h"

namespace tovalune::shell {

// The placeholder the front end writes as nonce="…" on its inline style and script elements.
inline constexpr const char* kNoncePlaceholder = "__TOVALUNE_NONCE__";

struct PolicyExtras {
  std::string script_nonce;                // empty: none
  std::string style_nonce;                 // empty: none
  std::vector<std::string> script_hashes;  // 'sha256-…' sources of the shell's own scripts
};

// The Content-Security-Policy header value.
std::string build_csp(const Settings& settings, const PolicyExtras& extras);

// The CSP hash source ('sha256-<base64>') of a script text.
std::string sha256_source(const std::string& script);

// A fresh random nonce: 128 bits from the system's random source, URL-safe Base64.
std::string make_nonce();

struct NoncedHtml {
  std::string html;
  bool script_nonce = false;  // an inline <script> carries the nonce
  bool style_nonce = false;   // an inline <style> carries the nonce
};

// Replaces every placeholder with the nonce and tells which element kinds carry it.
NoncedHtml apply_nonce(const std::string& html, const std::string& nonce);

}  // namespace tovalune::shell
