/*
 * Checks the JSON body of a coach call and copies it into a CoachBody, throwing
 * std::invalid_argument at the first rule it finds broken. parse_coach_body takes the fields one
 * after another and lets the kind of call decide how many turns are needed. Turns and travel
 * become typed values, while topic and learner stay JSON whose texts and lists check_texts has
 * bounded. Those are read later through text_of, which answers a missing field with an empty text
 * instead of throwing.
 */
#include "coach/coach_body.h"

#include <stdexcept>

#include "common/text.h"

namespace tovalune::server::coach {

namespace {

constexpr size_t kMaxTurns = 200;
constexpr size_t kMaxTurnChars = 2000;
constexpr size_t kMaxOptions = 20;
// Topic and learner texts are read by the coach (names, goals, lines): each is capped.
constexpr size_t kMaxFieldChars = 4000;
constexpr size_t kMaxListItems = 200;
// Measured with utf8_length for topicId but in bytes for field names, turn times and travel ids,
// so there 101 two-byte letters (202 bytes) are already refused.
constexpr size_t kMaxIdChars = 200;

// Never returns, so callers may dereference an iterator right after the check that ends here.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument("coach: " + what); }

// Null counts as absent, but a value of another type is refused even when the field is optional. A
// required field may still be an empty text, hence the separate topicId check below.
std::string text_field(const nlohmann::json& obj, const char* name, bool required) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) {
    if (required) bad(std::string("the body needs ") + name);
    return "";
  }
  if (!it->is_string()) bad(std::string(name) + " must be a text");
  return it->get<std::string>();
}

// Every text inside the value is UTF-8 and at most kMaxFieldChars long, every list at most
// kMaxListItems long. The value's nesting is already bounded by the parser.
void check_texts(const nlohmann::json& value, const std::string& where) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!is_valid_utf8(text) || utf8_length(text) > kMaxFieldChars) {
      bad(where + " is too long (more than " + std::to_string(kMaxFieldChars) +
          " characters) or not UTF-8");
    }
  } else if (value.is_array()) {
    if (value.size() > kMaxListItems) bad(where + " has too many items");
    // `where` grows into a path for the error text: {"goals": ["…"]} under "learner" is checked as
    // "learner.goals[]".
    for (const auto& item : value) check_texts(item, where + "[]");
  } else if (value.is_object()) {
    if (value.size() > kMaxListItems) bad(where + " has too many fields");
    for (const auto& [name, item] : value.items()) {
      if (name.size() > kMaxIdChars) bad(where + " has a field name that is too long");
      check_texts(item, where + "." + name);
    }
  }
}

}  // namespace

std::string text_of(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string CoachBody::topic_text(const char* field) const { return text_of(topic, field); }

// Keeps the order of the talk and leaves out the tutor's turns.
std::vector<std::string> CoachBody::learner_texts() const {
  std::vector<std::string> out;
  for (const auto& t : turns) {
    if (t.role == "you") out.push_back(t.text);
  }
  return out;
}

CoachBody parse_coach_body(const nlohmann::json& body, CoachCall call) {
  if (!body.is_object()) bad("the body must be a JSON object");
  CoachBody out;
  out.topic_id = text_field(body, "topicId", true);
  if (out.topic_id.empty()) bad("topicId is empty");
  if (utf8_length(out.topic_id) > kMaxIdChars) bad("topicId is too long");
  std::string level = text_field(body, "level", false);
  // An absent, null or empty level keeps the one CoachBody starts with.
  if (!level.empty()) out.level = level;
  if (out.level.size() > 8) bad("level is not a level");

  auto topic = body.find("topic");
  if (topic == body.end() || !topic->is_object()) bad("topic must be an object");
  check_texts(*topic, "topic");
  out.topic = *topic;

  auto turns = body.find("turns");
  if (turns == body.end() || !turns->is_array()) bad("turns must be a list");
  if (turns->size() > kMaxTurns) bad("the talk has too many turns");
  for (const auto& t : *turns) {
    if (!t.is_object()) bad("each turn must be an object");
    // Braces evaluate left to right, so a turn lacking both role and text is reported for its
    // role.
    Turn turn{text_field(t, "role", true), text_field(t, "text", true), text_field(t, "at", false)};
    if (turn.role != "tutor" && turn.role != "you") bad("a turn's role must be tutor or you");
    if (turn.at.size() > kMaxIdChars) bad("a turn's time is too long");
    if (!is_valid_utf8(turn.text) || utf8_length(turn.text) > kMaxTurnChars) {
      bad("a turn's text is too long or not UTF-8");
    }
    out.turns.push_back(std::move(turn));
  }
  // The empty test must come first, as back() on an empty vector is undefined. A report passes
  // both checks even with no turns.
  if (call == CoachCall::reply && (out.turns.empty() || out.turns.back().role != "you")) {
    bad("a reply needs the learner's turn last");
  }
  if (call == CoachCall::help && out.turns.empty()) bad("help needs at least one turn");

  if (auto travel = body.find("travel"); travel != body.end() && !travel->is_null()) {
    if (!travel->is_object()) bad("travel must be an object");
    Travel tr{text_field(*travel, "kind", true), text_field(*travel, "from", false), {}};
    if (tr.kind.size() > kMaxIdChars || tr.from.size() > kMaxIdChars) {
      bad("travel.kind and travel.from must be ids");
    }
    auto options = travel->find("options");
    // Once travel is given its options are required, though the list may be empty.
    if (options == travel->end() || !options->is_array() || options->size() > kMaxOptions) {
      bad("travel.options must be a list of world ids");
    }
    for (const auto& o : *options) {
      // The type is tested first because get_ref on a non-string throws the JSON library's own
      // exception, not std::invalid_argument.
      if (!o.is_string() || o.get_ref<const std::string&>().size() > kMaxIdChars) {
        bad("travel.options must be a list of world ids");
      }
      tr.options.push_back(o.get<std::string>());
    }
    out.travel = std::move(tr);
  }
  if (auto learner = body.find("learner"); learner != body.end() && !learner->is_null()) {
    if (!learner->is_object()) bad("learner must be an object");
    check_texts(*learner, "learner");
    out.learner = *learner;
  }
  return out;
}

}  // namespace tovalune::server::coach
