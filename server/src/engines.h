#pragma once
#include <memory>
#include <string>

#include "coach/coach.h"
#include "common/work_pool.h"
#include "config.h"
#include "speech/speaker_process.h"
#include "speech/speech_cache.h"
#include "transcribe/recognizer.h"
#include "transcribe/upstream_listener.h"

namespace tovalune::server {

// Requests that may wait for a busy engine, beyond those being worked on; more are refused
// with 503 at once.
inline constexpr size_t kSpeechQueue = 32;
inline constexpr size_t kTranscriptionQueue = 16;
inline constexpr size_t kCoachQueue = 32;

// The scheduling niceness of long engine work (decoding, coach calls): below the connections,
// which must stay quick when every decoder is busy.
inline constexpr int kEngineNiceness = 10;
// Syntheses are short: a little below the connections, without batch scheduling, so that a
// woken speaker process still starts at once.
inline constexpr int kSpeakerNiceness = 5;

// Workers per engine pool: the cores, at least 2 and at most 16.
size_t engine_workers();

// A transcription worker's hold on the shared recogniser: each takes a decoder of its own from it.
struct ListenerSlot {
  std::shared_ptr<transcribe::Recognizer> recognizer;
};

// The engines behind the API, each a pool of workers; an engine that is off or did not
// work when tried at start is null. The coach is kept even when its service did not answer
// at start, since it may later.
struct Engines {
  std::unique_ptr<WorkPool<speech::SpeakerProcess>> speakers;
  std::unique_ptr<speech::SpeechCache> speech_cache;
  std::string voices;
  // One recogniser with a decoder per worker; the pool queues the clips for it.
  std::shared_ptr<transcribe::Recognizer> recognizer;
  std::unique_ptr<WorkPool<ListenerSlot>> listeners;
  // Takes the decoders' place with "--listener upstream".
  std::unique_ptr<transcribe::UpstreamListener> upstream_listener;
  std::unique_ptr<coach::Coach> coach;  // shared by the coach's workers: it keeps no state
  bool coach_ok = false;                // whether the coach answered when tried at start
  std::string notes;                    // one line per engine, for the start-up print
};

// Starts the configured engines and tries each once; a failing engine is left off and
// noted, never fatal.
Engines start_engines(const Config& config);

}  // namespace tovalune::server
