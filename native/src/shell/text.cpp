/*
 * Lets the JSON library do the quoting, so its escaping rules apply throughout.
 */
#include "shell/text.h"

#include <nlohmann/json.hpp>

namespace tovalune::shell {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tovalune::shell
