#include "shell/text.h"

#include <nlohmann/json.hpp>

namespace tovalune::shell {

namespace {

std::string literal_of(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  // The literal's escapes are undone by parsing it again; what is left is the repaired text.
  return nlohmann::json::parse(literal_of(text)).get<std::string>();
}

std::string quoted(std::string_view text) { return literal_of(text); }

}  // namespace tovalune::shell
