#pragma once
#include <memory>

#include "common/work_pool.h"
#include "engines.h"
#include "http/handler.h"

namespace tovalune::server::http {

// Limits on what a request may carry.
inline constexpr size_t kMaxSpeechChars = 1000;
inline constexpr size_t kMaxJsonBytes = 256 * 1024;
// The app records up to 30 s after a pre-roll of 0.5 s and cuts its clips at 32 s.
inline constexpr double kMaxClipSeconds = 32.0;
inline constexpr size_t kMaxClipBytes = 32 * 16000 * 2 + 4096;
// The expected sentence that may come with a clip, as the query's `prompt`.
inline constexpr size_t kMaxPromptChars = 500;

// Status, speech, transcriptions and the coach, over the engines' pools. Cached speech is
// answered on the connection thread; everything else that takes time is a job of a pool.
class ApiRoutes : public RouteGroup {
 public:
  explicit ApiRoutes(Engines& engines);
  size_t body_limit(const Request& head) const override;
  void handle(Request request, Reply reply) override;

 private:
  void status(const Reply& reply) const;
  void speech(const Request& request, const Reply& reply);
  void transcription(Request request, const Reply& reply);
  void coach_call(const Request& request, const Reply& reply, int call);
  Engines& engines_;
  // Coach calls wait on a service or run the rules; they get workers of their own so that
  // they never hold a connection thread.
  std::unique_ptr<WorkPool<NoEngine>> coach_calls_;
  // Calls of an outside transcription service, likewise off the connection threads.
  std::unique_ptr<WorkPool<NoEngine>> upstream_calls_;
};

}  // namespace tovalune::server::http
