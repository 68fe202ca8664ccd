/*
 * Builds the policy header for a page and the values that let inline elements pass it. A nonce
 * from make_nonce() goes into the HTML through apply_nonce(), whose two flags tell which nonce
 * fields of PolicyExtras to fill before build_csp() runs. The header and the HTML must carry the
 * same nonce, or the browser refuses the inline scripts.
 */
#include "shell/csp.h"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <regex>
#include <stdexcept>

namespace tovalune::shell {

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  gchar* text = g_base64_encode(data, size);
  std::string out(text);
  g_free(text);
  return out;
}

}  // namespace

std::string build_csp(const Settings& settings, const PolicyExtras& extras) {
  std::string connect = "'self' " + settings.api_origin;
  // The platform origin is listed only when it adds something to the API origin.
  if (!settings.platform_origin.empty() && settings.platform_origin != settings.api_origin) {
    connect += " " + settings.platform_origin;
  }
  for (const auto& domain : settings.maker_domains) connect += " https://*." + domain;
  std::string script = "'self' 'wasm-unsafe-eval' blob:";
  if (!extras.script_nonce.empty()) script += " 'nonce-" + extras.script_nonce + "'";
  // Hashes are appended as they stand, so each must already have its single quotes, as
  // sha256_source() returns it.
  for (const auto& hash : extras.script_hashes) script += " " + hash;
  // A nonce source makes browsers ignore 'unsafe-inline', so it is added only when an inline
  // style element carries one.
  std::string style = "'self' 'unsafe-inline'";
  if (!extras.style_nonce.empty()) style += " 'nonce-" + extras.style_nonce + "'";
  return "default-src 'self'; base-uri 'self'; connect-src " + connect +
         "; font-src 'self' data:; form-action 'none'; frame-src 'none'; img-src 'self' data: "
         "blob: https:; media-src 'self' blob: data:; object-src 'none'; script-src " +
         script + "; style-src " + style + "; worker-src 'self' blob:";
}

std::string sha256_source(const std::string& script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // The hash covers the exact bytes, so the script must be injected unchanged; one added space
  // gives a different source.
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  std::array<guint8, 32> digest{};
  // Passed in as the room available and set by the call to the bytes written, 32 for SHA-256.
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  return "'sha256-" + base64(digest.data(), length) + "'";
}

std::string make_nonce() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May return fewer bytes than asked or be interrupted by a signal, hence the loop and the
    // retry on EINTR.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("shell: no random source for the page nonce");
    }
    filled += static_cast<std::size_t>(n);
  }
  // URL-safe and unpadded, so the value is also safe in an unquoted attribute.
  std::string nonce = base64(bytes.data(), bytes.size());
  for (char& c : nonce) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  // 16 bytes encode to 24 characters ending in "==", which leaves 22.
  nonce.erase(nonce.find_last_not_of('=') + 1);
  return nonce;
}

NoncedHtml apply_nonce(const std::string& html, const std::string& nonce) {
  static const std::regex script_re(R"(<script\b[^>]*\bnonce\s*=\s*["']?__TOVALUNE_NONCE__)",
                                    std::regex::icase);
  static const std::regex style_re(R"(<style\b[^>]*\bnonce\s*=\s*["']?__TOVALUNE_NONCE__)",
                                   std::regex::icase);
  NoncedHtml out;
  // Tests the original text, since the placeholder is gone after the replacement below. [^>]*
  // keeps the match inside one opening tag.
  out.script_nonce = std::regex_search(html, script_re);
  out.style_nonce = std::regex_search(html, style_re);
  const std::string placeholder = kNoncePlaceholder;
  out.html.reserve(html.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = html.find(placeholder, pos);
    if (hit == std::string::npos) break;
    out.html.append(html, pos, hit - pos).append(nonce);
    // Continues after the placeholder in the source, so inserted text is not searched again.
    pos = hit + placeholder.size();
  }
  out.html.append(html, pos);
  return out;
}

}  // namespace tovalune::shell
