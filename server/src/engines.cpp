/*
 * Turns the settings into running engines once, at start. The speaker processes and the local
 * recogniser are each tried on a small job before their pool is built, and an exception on the way
 * becomes a note while the pool pointer stays null, so the server still comes up with what works.
 * The upstream listener is built without a trial, and the coach is kept whatever its probe says.
 * The route handlers later take a null pointer as an engine that is off.
 */
#include "engines.h"

#include <algorithm>
#include <thread>

#include "coach/offline_coach.h"
#include "coach/upstream_coach.h"

namespace tovalune::server {

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that 2, as it does
// for one core, and 64 cores give 16.
size_t engine_workers() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 16); }

Engines start_engines(const Config& config) {
  Engines e;
  const size_t workers = config.workers == 0 ? engine_workers() : config.workers;
  // The speaker processes are forked first, while this process is still small.
  if (config.speaker == "espeak") {
    try {
      std::vector<std::unique_ptr<speech::SpeakerProcess>> speakers;
      for (size_t i = 0; i < workers; ++i) {
        speakers.push_back(
            std::make_unique<speech::SpeakerProcess>(std::chrono::seconds(30), kSpeakerNiceness));
      }
      // One process is tried for all of them. front() needs a filled vector, which holds because
      // workers is never 0 here.
      if (speakers.front()->mp3("Ready.", speech::voice_params("coral", "")).empty()) {
        throw std::runtime_error("no audio");
      }
      std::string version = speakers.front()->version();
      // Set before the pool, so that a non-null speakers implies a cache and a voices tag; the
      // speech route relies on this.
      e.speech_cache = std::make_unique<speech::SpeechCache>(config.data / "speech-cache");
      e.voices = speech::voices_tag(version);
      e.notes += "speaker: espeak-ng " + version + ", voices " + e.voices + ", " +
                 std::to_string(speakers.size()) + " processes\n";
      e.speakers =
          std::make_unique<WorkPool<speech::SpeakerProcess>>(std::move(speakers), kSpeechQueue);
    } catch (const std::exception& ex) {
      e.notes += std::string("speaker: off (") + ex.what() + ")\n";
    }
  }
  if (config.listener == "pocketsphinx") {
    try {
      std::string model = config.sphinx_model.empty() ? TOVALUNE_SPHINX_MODEL : config.sphinx_model;
      transcribe::RecognizerSettings settings;
      settings.model_folder = model;
      settings.course_sentences =
          config.course_sentences.empty() ? TOVALUNE_COURSE_SENTENCES : config.course_sentences;
      if (config.prompt_weight > 0) settings.prompt_weight = config.prompt_weight;
      settings.decoders = config.listeners > 0 ? config.listeners : static_cast<int>(workers);
      auto recognizer = std::make_shared<transcribe::Recognizer>(settings);
      // 8000 zero samples are half a second of silence at 16 kHz. The text is ignored: only an
      // exception counts, and it leaves the listener off.
      recognizer->transcribe(transcribe::Clip{std::vector<int16_t>(8000, 0)});
      // The workers share one recogniser: each draws a decoder of its own from it.
      std::vector<std::unique_ptr<ListenerSlot>> slots;
      // One slot per decoder, so the pool never works on more clips at once than there are
      // decoders to draw.
      for (int i = 0; i < settings.decoders; ++i) {
        slots.push_back(std::make_unique<ListenerSlot>(ListenerSlot{recognizer}));
      }
      e.notes += "listener: pocketsphinx " + model + ", " + std::to_string(settings.decoders) +
                 " at once, " +
                 (recognizer->has_course_model()
                      ? std::to_string(recognizer->course_sentences()) + " course sentences (" +
                            std::to_string(recognizer->added_words().size()) +
                            " words pronounced by espeak-ng)"
                      : "no course sentences at " + settings.course_sentences +
                            " (the general model only)") +
                 "\n";
      e.recognizer = recognizer;
      e.listeners = std::make_unique<WorkPool<ListenerSlot>>(std::move(slots), kTranscriptionQueue,
                                                             kEngineNiceness);
    } catch (const std::exception& ex) {
      e.notes += std::string("listener: off (") + ex.what() + ")\n";
    }
  }
  if (config.listener == "upstream") {
    e.upstream_listener =
        std::make_unique<transcribe::UpstreamListener>(transcribe::UpstreamListenerSettings{
            config.listener_url, config.listener_key, config.listener_model, 60});
    e.notes +=
        "listener: upstream " + config.listener_url + " model " + config.listener_model + "\n";
  }
  std::string mode = config.coach_mode();
  if (mode == "offline") {
    e.coach = std::make_unique<coach::OfflineCoach>();
    e.coach_ok = true;
    e.notes += "coach: offline\n";
  } else if (mode == "upstream") {
    auto upstream = std::make_unique<coach::UpstreamCoach>(
        coach::UpstreamSettings{config.coach_url, config.coach_key, config.coach_model, 60});
    // The probe must come before the move below. Its result only sets coach_ok and the note, and
    // with an empty key the note names the missing key whatever the probe returned.
    e.coach_ok = upstream->probe();
    e.notes += std::string("coach: upstream, ") +
               (config.coach_key.empty() ? "no key (calls answer missing_key)"
                : e.coach_ok             ? "service answers"
                                         : "service did not answer its model list") +
               "\n";
    e.coach = std::move(upstream);
  }
  return e;
}

}  // namespace tovalune::server
