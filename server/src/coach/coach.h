#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "coach/coach_body.h"

namespace tovalune::server::coach {

// A failure the client words for the learner: the HTTP status and the error text
// ("missing_key: …", "openai 429: …").
class CoachError : public std::runtime_error {
 public:
  CoachError(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The three coach calls. Answers have the shapes the talk screen reads:
// reply {reply, corrections, done, ticket?}, help {meaning, ideas},
// report {headline, strengths, patterns, rewrites, phrases, vocabulary}.
class Coach {
 public:
  virtual ~Coach() = default;
  virtual nlohmann::json reply(const CoachBody& body) = 0;
  virtual nlohmann::json help(const CoachBody& body) = 0;
  virtual nlohmann::json report(const CoachBody& body) = 0;
};

}  // namespace tovalune::server::coach
