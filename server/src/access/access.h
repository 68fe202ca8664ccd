#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::access {

struct ListenAddress {
  std::string host;
  int port = 0;
};

// "host:port", "[v6]:port" or ":port"; throws std::invalid_argument on anything else.
ListenAddress parse_listen(std::string_view text);

// 127.0.0.0/8, ::1 and "localhost": addresses only this machine can reach.
bool is_loopback_host(std::string_view host);

// Who may call the API. A server that listens on loopback only is reachable from this
// machine alone and takes requests without a token (the app's embedded default; the token
// it may send belongs to the account platform). Elsewhere every request needs a bearer
// token whose SHA-256 is on the list; tokens themselves are never stored.
class AccessPolicy {
 public:
  AccessPolicy(bool loopback_only, std::set<std::string> token_hashes);

  // The "Authorization" header of a request, or empty when it had none.
  bool allows(std::string_view authorization) const;

 private:
  bool loopback_only_;
  std::set<std::string> token_hashes_;
};

// The token list of a data folder: one SHA-256 per line. A missing file is an empty list;
// lines that are not 64 hexadecimal digits are refused with std::runtime_error.
std::set<std::string> load_token_hashes(const std::filesystem::path& file);

// Makes a new token, appends its hash to the list and gives the token (shown once).
std::string add_token(const std::filesystem::path& file);

// Pages that may read the answers in a browser: the app's own packaged pages (any scheme
// but http and https, which a web site can not have), pages served from this machine, and
// the extra origins configured.
bool origin_allowed(std::string_view origin, const std::vector<std::string>& extra);

}  // namespace tovalune::server::access
