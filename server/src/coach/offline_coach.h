#pragma once
#include <optional>
#include <string>
#include <vector>

#include "coach/coach.h"

namespace tovalune::server::coach {

// The coach built in, for when no chat-completions service is configured. It plays the
// topic from its own texts: one question per step of the goal, a gentle recast of the
// learner's error, the end once the steps are done, a ticket at a desk as soon as the
// learner names a destination the desk sells, and a report drawn from the rule findings.
class OfflineCoach : public Coach {
 public:
  nlohmann::json reply(const CoachBody& body) override;
  nlohmann::json help(const CoachBody& body) override;
  nlohmann::json report(const CoachBody& body) override;
};

// The steps of a goal: the parts after its colon ("…: say where you want to go, ask the
// price, and pay" gives three), or the whole goal when it has no colon.
std::vector<std::string> goal_steps(const std::string& goal);

// The tutor's question for one step ("what you play or watch" → "What do you play or watch?").
std::string step_question(const std::string& step);

// The world id among the desk's options that the learner's words name first, if any.
std::optional<std::string> named_destination(const std::string& said, const CoachBody& body);

}  // namespace tovalune::server::coach
