#pragma once
#include <memory>
#include <string>

#include "coach/coach.h"
#include "config.h"
#include "speech/speech_cache.h"
#include "speech/synthesizer.h"
#include "transcribe/recognizer.h"

namespace tovalune::server {

// The engines behind the API and whether each really worked when tried at start.
struct Engines {
  speech::Synthesizer* synthesizer = nullptr;  // null when the speaker is off or broken
  std::unique_ptr<speech::SpeechCache> speech_cache;
  std::string voices;
  std::unique_ptr<transcribe::Recognizer> recognizer;
  std::unique_ptr<coach::Coach> coach;
  bool speaker_ok = false;
  bool listener_ok = false;
  bool coach_ok = false;
  std::string notes;  // one line per engine, for the start-up print
};

// Starts the configured engines and tries each once; a failing engine is left off and
// noted, never fatal.
Engines start_engines(const Config& config);

}  // namespace tovalune::server
