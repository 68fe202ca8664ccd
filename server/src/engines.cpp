#include "engines.h"

#include <algorithm>
#include <thread>

#include "coach/offline_coach.h"
#include "coach/upstream_coach.h"

namespace tovalune::server {

Engines start_engines(const Config& config) {
  Engines e;
  if (config.speaker == "espeak") {
    try {
      speech::Synthesizer& synth = speech::Synthesizer::instance();
      if (synth.mp3("Ready.", speech::voice_params("coral", "")).empty()) {
        throw std::runtime_error("no audio");
      }
      e.speech_cache = std::make_unique<speech::SpeechCache>(config.data / "speech-cache");
      e.synthesizer = &synth;
      e.voices = speech::voices_tag(synth.version());
      e.notes += "speaker: espeak-ng " + synth.version() + ", voices " + e.voices + "\n";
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
      unsigned cores = std::thread::hardware_concurrency();
      settings.decoders =
          config.listeners > 0 ? config.listeners : static_cast<int>(std::clamp(cores, 1u, 8u));
      auto recognizer = std::make_unique<transcribe::Recognizer>(settings);
      recognizer->transcribe(transcribe::Clip{std::vector<int16_t>(8000, 0)});
      e.notes += "listener: pocketsphinx " + model + ", " + std::to_string(settings.decoders) +
                 " at once, " +
                 (recognizer->has_course_model()
                      ? std::to_string(recognizer->course_sentences()) + " course sentences (" +
                            std::to_string(recognizer->added_words().size()) +
                            " words pronounced by espeak-ng)"
                      : "no course sentences at " + settings.course_sentences +
                            " (the general model only)") +
                 "\n";
      e.recognizer = std::move(recognizer);
    } catch (const std::exception& ex) {
      e.notes += std::string("listener: off (") + ex.what() + ")\n";
    }
  }
  std::string mode = config.coach_mode();
  if (mode == "offline") {
    e.coach = std::make_unique<coach::OfflineCoach>();
    e.coach_ok = true;
    e.notes += "coach: offline\n";
  } else if (mode == "upstream") {
    auto upstream = std::make_unique<coach::UpstreamCoach>(
        coach::UpstreamSettings{config.coach_url, config.coach_key, config.coach_model, 60});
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
