#pragma once
#include <string>

#include "coach/coach.h"

namespace tovalune::server::coach {

struct UpstreamSettings {
  std::string base_url;  // an OpenAI-compatible API root, for example "https://host/v1"
  std::string key;       // the bearer key; empty gives "missing_key: …" on every call
  std::string model = "gpt-4o-mini";
  int timeout_seconds = 60;
};

// The coach played by a chat-completions service. Each call sends one prompt that asks
// for a JSON object of the answer's shape, then checks and trims what comes back (a ticket
// outside the desk's options is dropped). The service's failures come back as
// CoachError "openai <status>: <its message>".
class UpstreamCoach : public Coach {
 public:
  explicit UpstreamCoach(UpstreamSettings settings);
  nlohmann::json reply(const CoachBody& body) override;
  nlohmann::json help(const CoachBody& body) override;
  nlohmann::json report(const CoachBody& body) override;

  // Whether the service answers its model list with this key (checked once at start).
  bool probe() const;

  // The system prompt of each call (exposed so the tests can check what is asked).
  static std::string reply_prompt(const CoachBody& body);
  static std::string help_prompt(const CoachBody& body);
  static std::string report_prompt(const CoachBody& body);

 private:
  nlohmann::json complete(const std::string& system_prompt, const CoachBody& body) const;
  UpstreamSettings settings_;
  std::string origin_;  // scheme, host and port
  std::string prefix_;  // the path of the API root
};

}  // namespace tovalune::server::coach
