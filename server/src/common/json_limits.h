#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovalune::server {

// Arrays and objects inside one another, at most: deeper values are refused while parsing,
// before anything copies them (copies and comparisons recurse).
inline constexpr size_t kMaxJsonDepth = 64;

struct JsonTooDeep : std::invalid_argument {
  explicit JsonTooDeep(size_t depth)
      : std::invalid_argument("nested deeper than " + std::to_string(depth) + " levels") {}
};

// Parses outside JSON: a discarded value when it is not JSON, JsonTooDeep when nested
// deeper than the limit.
inline nlohmann::json parse_outside_json(std::string_view text, size_t max_depth = kMaxJsonDepth) {
  nlohmann::json::parser_callback_t deep_refused =
      [max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        using E = nlohmann::json::parse_event_t;
        if ((event == E::object_start || event == E::array_start) &&
            static_cast<size_t>(depth) >= max_depth) {
          throw JsonTooDeep(max_depth);
        }
        return true;
      };
  return nlohmann::json::parse(text, deep_refused, false);
}

}  // namespace tovalune::server
