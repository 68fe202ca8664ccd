#include "transcribe/recognizer.h"

#include <pocketsphinx.h>

#include <filesystem>
#include <stdexcept>

#include "common/text.h"

namespace tovalune::server::transcribe {

struct Recognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps != nullptr) ps_free(ps);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

Recognizer::Recognizer(const std::string& model_folder) : decoder_(std::make_unique<Decoder>()) {
  namespace fs = std::filesystem;
  fs::path folder(model_folder);
  fs::path hmm = folder / "en-us";
  fs::path lm = folder / "en-us.lm.bin";
  fs::path dict = folder / "cmudict-en-us.dict";
  for (const auto& p : {hmm, lm, dict}) {
    if (!fs::exists(p)) throw std::runtime_error("pocketsphinx: no model file " + p.string());
  }
  decoder_->config =
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                  dict.c_str(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
  if (decoder_->config == nullptr) throw std::runtime_error("pocketsphinx: bad settings");
  decoder_->ps = ps_init(decoder_->config);
  if (decoder_->ps == nullptr) throw std::runtime_error("pocketsphinx: the model did not load");
}

Recognizer::~Recognizer() = default;

std::string Recognizer::transcribe(const Clip& clip) {
  std::lock_guard lock(mutex_);
  ps_decoder_t* ps = decoder_->ps;
  if (ps_start_utt(ps) < 0) throw std::runtime_error("pocketsphinx: could not start");
  if (!clip.samples.empty() &&
      ps_process_raw(ps, clip.samples.data(), clip.samples.size(), FALSE, TRUE) < 0) {
    ps_end_utt(ps);
    throw std::runtime_error("pocketsphinx: could not read the audio");
  }
  if (ps_end_utt(ps) < 0) throw std::runtime_error("pocketsphinx: could not finish");
  int32 score = 0;
  const char* hyp = ps_get_hyp(ps, &score);
  return hyp == nullptr ? std::string() : collapse_whitespace(hyp);
}

}  // namespace tovalune::server::transcribe
