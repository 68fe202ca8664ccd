// Which addresses the URL opener hands to the system.
#pragma once

#include <string>

namespace tovalune::shell {

// True for http and https addresses with a host, mailto and tel addresses, and the account
// site (`account_url`, when not empty) or any address below it. Addresses with spaces or control
// characters are refused.
bool may_open(const std::string& url, const std::string& account_url);

}  // namespace tovalune::shell
