/*
 * Turns settings.json into a Settings value and checks each text that later goes into a policy, a
 * header or a page. Failures are thrown as std::runtime_error with a readable text, so a caller
 * gets either complete settings or none. The single checks are separate functions, so a value from
 * another source can pass the same tests.
 */
#include "shell/settings.h"

#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovalune::shell {

std::string http_origin(const std::string& url) {
  GError* error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error), &g_uri_unref);
  if (!uri) {
    // Copied before g_error_free, which releases the message.
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("not a valid address: " + url + " (" + text + ")");
  }
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if ((scheme != "http" && scheme != "https") || host == nullptr || *host == '\0') {
    throw std::runtime_error("not an http or https address: " + url);
  }
  // The origin goes into the policy text, so its host may hold only host characters (a name
  // or an IP address, IPv6 without brackets here).
  for (const char* c = host; *c != '\0'; ++c) {
    if (!g_ascii_isalnum(*c) && *c != '-' && *c != '.' && *c != ':') {
      throw std::runtime_error("not a plain host name in " + url);
    }
  }
  const std::string name = host;
  std::string origin =
      scheme + "://" + (name.find(':') == std::string::npos ? name : "[" + name + "]");
  if (int port = g_uri_get_port(uri.get()); port != -1) origin += ":" + std::to_string(port);
  return origin;
}

// An empty key passes, since it means that sign-in is off.
std::string checked_publishable_key(const std::string& key) {
  for (char c : key) {
    if (!g_ascii_isalnum(c) && c != '_' && c != '-') {
      throw std::runtime_error("a publishable key may hold only letters, digits, '_' and '-'");
    }
  }
  return key;
}

std::uint16_t checked_loopback_port(const std::string& text) {
  guint64 port = 0;
  // GLib's strict parser takes the whole text or nothing: "0", "65536", "+80" and "80x" all fail.
  // The range also makes the narrowing cast below lossless.
  if (!g_ascii_string_to_unsigned(text.c_str(), 10, 1, 65535, &port, nullptr)) {
    throw std::runtime_error("a loopback port must be a whole number from 1 to 65535, not \"" +
                             text + "\"");
  }
  return static_cast<std::uint16_t>(port);
}

void set_platform_url(Settings& settings, const std::string& url) {
  // The origin is worked out first, so when http_origin throws both fields keep their old values.
  settings.platform_origin = url.empty() ? "" : http_origin(url);
  settings.platform_url = url;
}

Settings parse_settings(const std::string& json_text) {
  // With exceptions off, a syntax error gives a discarded value, which the next test reports
  // together with a non-object.
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    throw std::runtime_error("settings.json is not a JSON object");
  }
  auto text = [&](const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) {
      throw std::runtime_error(std::string("settings.json: \"") + key + "\" must be a string");
    }
    return it->get<std::string>();
  };
  Settings s;
  s.api_url = text("apiUrl");
  s.api_origin = http_origin(s.api_url);
  s.account_url = text("accountUrl");
  // Called only for its check; the origin is not kept.
  if (!s.account_url.empty()) http_origin(s.account_url);
  // Settings files older than the platform's lack these: they mean sign-in is off.
  auto optional_text = [&](const char* key) {
    // Only an absent key counts as empty. One that is present but not a string, null included,
    // still throws.
    return doc.contains(key) ? text(key) : std::string();
  };
  try {
    s.publishable_key = checked_publishable_key(optional_text("publishableKey"));
    set_platform_url(s, optional_text("platformUrl"));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("settings.json: ") + e.what());
  }
  auto domains = doc.find("makerDomains");
  if (domains == doc.end() || !domains->is_array()) {
    throw std::runtime_error("settings.json: \"makerDomains\" must be an array of domains");
  }
  for (const auto& d : *domains) {
    // A domain goes into the policy text as is, so only host characters are allowed.
    const std::string name = d.is_string() ? d.get<std::string>() : "";
    // The empty test comes first because front() and back() need at least one character. An entry
    // that is not a string was turned into "" above and fails here too.
    bool ok = !name.empty() && name.front() != '.' && name.back() != '.';
    for (char c : name) {
      ok = ok && (g_ascii_isalnum(c) || c == '-' || c == '.');
    }
    if (!ok) throw std::runtime_error("settings.json: not a domain name: " + d.dump());
    s.maker_domains.push_back(name);
  }
  return s;
}

}  // namespace tovalune::shell
