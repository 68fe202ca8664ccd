/*
 * Splits listen addresses, tells loopback hosts from others, and decides which requests and
 * browser origins are let in. add_token writes the hash of a new token to a file,
 * load_token_hashes reads such a file into a set, and AccessPolicy checks bearer tokens against
 * the set it was built with. A policy keeps its own set, so a token added later counts only for a
 * policy built from a fresh load.
 */
#include "access/access.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "common/digest.h"
#include "common/private_files.h"
#include "common/text.h"

namespace tovalune::server::access {

ListenAddress parse_listen(std::string_view text) {
  auto bad = [&] {
    return std::invalid_argument("listen address must be host:port, not \"" + std::string(text) +
                                 "\"");
  };
  // The last colon splits the text: "[::1]:8080" gives host "[::1]" and port "8080". "::1:80" is
  // refused below, because its host "::1" has colons but no brackets.
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) throw bad();
  std::string host(text.substr(0, colon));
  std::string port_text(text.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    throw bad();
  }
  if (host.empty()) host = "0.0.0.0";
  // At most five digits keep std::stoi in range: "99999" still converts and then fails the 65535
  // check. Port 0 is accepted.
  if (port_text.empty() || port_text.size() > 5 ||
      !std::all_of(port_text.begin(), port_text.end(), [](char c) { return std::isdigit(c); })) {
    throw bad();
  }
  int port = std::stoi(port_text);
  if (port > 65535) throw bad();
  return {host, port};
}

bool is_loopback_host(std::string_view host) {
  std::string h(host);
  if (to_lower(h) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

AccessPolicy::AccessPolicy(bool loopback_only, std::set<std::string> token_hashes)
    : loopback_only_(loopback_only), token_hashes_(std::move(token_hashes)) {}

bool AccessPolicy::allows(std::string_view authorization) const {
  if (loopback_only_) return true;
  // The scheme's name is matched in any case; the token follows one or more blanks.
  constexpr std::string_view kBearer = "bearer";
  // The scheme, one blank and one more character make 8 at least, so the index just past the
  // scheme is within the text.
  if (authorization.size() <= kBearer.size() + 1 ||
      to_lower(authorization.substr(0, kBearer.size())) != kBearer ||
      (authorization[kBearer.size()] != ' ' && authorization[kBearer.size()] != '\t')) {
    return false;
  }
  std::string_view token = authorization.substr(kBearer.size());
  while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
  if (token.empty()) return false;
  std::string presented = sha256_hex(token);
  bool found = false;
  // The comparison stands left of || so that it runs for each hash even after a match; swapped,
  // the time taken would hint at the matching entry.
  for (const auto& known : token_hashes_) found = constant_time_equal(presented, known) || found;
  return found;
}

namespace {
bool is_hash(const std::string& line) {
  return line.size() == 64 && std::all_of(line.begin(), line.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
         });
}
}  // namespace

std::set<std::string> load_token_hashes(const std::filesystem::path& file) {
  std::set<std::string> hashes;
  std::ifstream in(file);
  if (!in) return hashes;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so the error names the line an editor shows.
    ++number;
    line = collapse_whitespace(line);
    if (line.empty() || line[0] == '#') continue;
    if (!is_hash(line)) {
      throw std::runtime_error(file.string() + " line " + std::to_string(number) +
                               ": not a SHA-256 token hash");
    }
    hashes.insert(line);
  }
  return hashes;
}

std::string add_token(const std::filesystem::path& file) {
  make_private_folder(file.parent_path());
  std::string token = random_token();
  append_private_file(file, sha256_hex(token) + "\n");
  return token;
}

bool origin_allowed(std::string_view origin, const std::vector<std::string>& extra) {
  if (std::find(extra.begin(), extra.end(), origin) != extra.end()) return true;
  size_t scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return false;
  std::string scheme = to_lower(origin.substr(0, scheme_end));
  if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      })) {
    return false;
  }
  if (scheme != "http" && scheme != "https") return true;
  std::string_view rest = origin.substr(scheme_end + 3);
  std::string host;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(rest.substr(1, close - 1));
  } else {
    host = std::string(rest.substr(0, rest.find(':')));
  }
  return is_loopback_host(host);
}

}  // namespace tovalune::server::access
