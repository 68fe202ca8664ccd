#include "engines.h"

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
      auto recognizer = std::make_unique<transcribe::Recognizer>(model);
      recognizer->transcribe(transcribe::Clip{std::vector<int16_t>(8000, 0)});
      e.recognizer = std::move(recognizer);
      e.notes += "listener: pocketsphinx " + model + "\n";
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
