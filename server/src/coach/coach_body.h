#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tovalune::server::coach {

struct Turn {
  std::string role;  // "tutor" or "you"
  std::string text;
  std::string at;
};

struct Travel {
  std::string kind;  // "port" or "airport"
  std::string from;
  std::vector<std::string> options;  // world ids the desk may sell
};

// The body every coach call carries.
struct CoachBody {
  std::string topic_id;
  std::optional<Travel> travel;
  std::string level = "B1";
  std::vector<Turn> turns;
  nlohmann::json topic = nlohmann::json::object();
  nlohmann::json learner;  // null when not given

  // A text field of the topic, or "" when absent.
  std::string topic_text(const char* field) const;
  // The learner's turns, oldest first.
  std::vector<std::string> learner_texts() const;
};

// A text member of a JSON value, or "" when it is absent, of another type, or the value is
// not an object: the topic, the learner and a service's answers are outside input.
std::string text_of(const nlohmann::json& object, const char* name);

enum class CoachCall { reply, help, report };

// Reads and checks a coach body; throws std::invalid_argument with a sentence naming the
// field that is wrong. A reply needs the learner's new turn last.
CoachBody parse_coach_body(const nlohmann::json& body, CoachCall call);

}  // namespace tovalune::server::coach
