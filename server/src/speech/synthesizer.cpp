/*
 * Turns text into samples with espeak-ng and the samples into MP3 with LAME. mp3 calls samples,
 * which sets the voice and passes a vector through espeak-ng to collect_samples, where the audio
 * is appended piece by piece. The constructor and samples hold one process-wide mutex, since the
 * voice and its parameters are global to the library. Encoding runs after that lock is released,
 * on a LAME state of its own.
 */
#include "speech/synthesizer.h"

#include <espeak-ng/speak_lib.h>
#include <lame.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace tovalune::server::speech {

namespace {

std::mutex& engine_mutex() {
  static std::mutex m;
  return m;
}

// user_data is the vector given to espeak_Synth. The final call carries a null wav and adds
// nothing; returning 0 lets the synthesis go on.
int collect_samples(short* wav, int count, espeak_EVENT* events) {
  if (wav != nullptr && count > 0 && events != nullptr && events->user_data != nullptr) {
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    out->insert(out->end(), wav, wav + count);
  }
  return 0;
}

// Control characters would reach espeak-ng as commands; they become spaces.
std::string speakable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "é" would be
    // negative there and become spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

}  // namespace

Synthesizer& Synthesizer::instance() {
  // Built on the first call; if the constructor throws, the next call tries again.
  static Synthesizer synthesizer;
  return synthesizer;
}

Synthesizer::Synthesizer() {
  std::lock_guard lock(engine_mutex());
  // In synchronous mode espeak-ng plays nothing and returns from espeak_Synth only after the last
  // callback. DONT_EXIT makes missing voice data an error here, not the end of the process.
  sample_rate_ =
      espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (sample_rate_ <= 0) throw std::runtime_error("espeak-ng could not start");
  espeak_SetSynthCallback(collect_samples);
  const char* data_path = nullptr;
  version_ = espeak_Info(&data_path);
}

std::vector<int16_t> Synthesizer::samples(const std::string& text, const VoiceParams& params) {
  std::lock_guard lock(engine_mutex());
  if (espeak_SetVoiceByName(params.espeak_voice.c_str()) != EE_OK) {
    throw std::runtime_error("speech: espeak-ng has no voice " + params.espeak_voice);
  }
  // Set on every call, because the values of the previous request stay in the library. The last
  // argument, 0, makes them absolute.
  espeak_SetParameter(espeakRATE, params.rate, 0);
  espeak_SetParameter(espeakPITCH, params.pitch, 0);
  espeak_SetParameter(espeakRANGE, params.range, 0);
  espeak_SetParameter(espeakWORDGAP, params.word_gap, 0);
  std::vector<int16_t> out;
  std::string input = speakable(text);
  // The size includes the closing zero byte. Without the SSML flag, tags in the text are not
  // interpreted as markup. A pointer to the local vector is enough, as no callback comes after the
  // return.
  espeak_ERROR result = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0,
                                     espeakCHARS_UTF8, nullptr, &out);
  if (result != EE_OK) throw std::runtime_error("speech: espeak-ng could not speak the text");
  return out;
}

std::string Synthesizer::mp3(const std::string& text, const VoiceParams& params) {
  std::vector<int16_t> pcm = samples(text, params);
  if (pcm.empty()) throw std::runtime_error("speech: the text gave no sound");
  return encode_mp3(pcm, sample_rate_);
}

std::string encode_mp3(const std::vector<int16_t>& samples, int sample_rate) {
  // The deleter closes LAME on every way out, the throws below included.
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
  if (!lame) throw std::runtime_error("speech: LAME could not start");
  lame_set_in_samplerate(lame.get(), sample_rate);
  lame_set_out_samplerate(lame.get(), sample_rate);
  lame_set_num_channels(lame.get(), 1);
  lame_set_mode(lame.get(), MONO);
  lame_set_brate(lame.get(), 48);
  lame_set_quality(lame.get(), 5);
  // LAME would otherwise put a tag frame in front, to be filled in once the encoding is done.
  lame_set_bWriteVbrTag(lame.get(), 0);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  // Applies the settings above, so it comes after them and before any encoding.
  if (lame_init_params(lame.get()) < 0)
    throw std::runtime_error("speech: LAME refused its settings");

  // The worst case LAME documents: 1.25 times the samples plus 7200 bytes.
  std::string out(samples.size() * 5 / 4 + 7200, '\0');
  // For 22050 samples the buffer holds 27562 + 7200 = 34762 bytes. With one channel, the left
  // pointer serves as the right one too.
  int written = lame_encode_buffer(
      lame.get(), samples.data(), samples.data(), static_cast<int>(samples.size()),
      reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
  if (written < 0) throw std::runtime_error("speech: LAME could not encode the audio");
  // LAME still holds back the last frames; they go right behind the bytes written, within the room
  // that is left.
  int flushed =
      lame_encode_flush(lame.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                        static_cast<int>(out.size()) - written);
  if (flushed < 0) throw std::runtime_error("speech: LAME could not finish the audio");
  out.resize(static_cast<size_t>(written + flushed));
  return out;
}

}  // namespace tovalune::server::speech
