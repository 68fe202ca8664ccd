#pragma once
#include <memory>
#include <string>

#include "coach/coach.h"
#include "config.h"
#include "speech/speech_cache.h"
#include "speech/synthesizer.h"
#include "transcribe/recognizer.h"
#include "transcribe/upstream_listener.h"

namespace tovalune::server {

// The engines behind the API; an engine that is off or did not work when tried at start is
// null. The coach is kept even when its service did not answer at start, since it may later.
struct Engines {
  speech::Synthesizer* synthesizer = nullptr;
  std::unique_ptr<speech::SpeechCache> speech_cache;
  std::string voices;
  std::unique_ptr<transcribe::Recognizer> recognizer;
  // Takes the recognizer's place with "--listener upstream".
  std::unique_ptr<transcribe::UpstreamListener> upstream_listener;
  std::unique_ptr<coach::Coach> coach;
  bool coach_ok = false;  // whether the coach answered when tried at start
  std::string notes;      // one line per engine, for the start-up print
};

// Starts the configured engines and tries each once; a failing engine is left off and
// noted, never fatal.
Engines start_engines(const Config& config);

}  // namespace tovalune::server
