#pragma once
#include <string_view>

namespace tovalune::server::accounts {

// Whether a password (compared in lower case) is among the most used ones, which attackers
// try first.
bool is_common_password(std::string_view password);

}  // namespace tovalune::server::accounts
