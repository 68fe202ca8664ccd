// Which addresses the URL opener hands to the system.
#pragma once

#include <cstddef>
#include <string>

namespace tovalune::shell {

// Longer addresses are refused: no page of the app links to one, and handlers choke on them.
inline constexpr std::size_t kMaxUrlBytes = 4096;

// True for http and https addresses with a host, mailto and tel addresses, and the account
// site (`account_url`, when not empty) or any address below it. Addresses longer than
// kMaxUrlBytes, not valid UTF-8, or with spaces, control characters (C0 and C1), direction
// overrides or invisible separators are refused.
bool may_open(const std::string& url, const std::string& account_url);

// At most `max_bytes` of a UTF-8 text (cut at a character boundary), with an ellipsis when cut;
// for echoing an address in an error.
std::string shortened(const std::string& text, std::size_t max_bytes);

}  // namespace tovalune::shell
