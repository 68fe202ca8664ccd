// The in-process floor of the server's cold speech: espeak-ng and LAME called as libraries in one
// process, started once, as the server calls them. Reads one sentence per line on stdin and prints
// the milliseconds of each synthesis plus encoding, one number per line.
#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int collect(short* wav, int count, espeak_EVENT* events) {
  auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
  if (wav != nullptr && count > 0) out->insert(out->end(), wav, wav + count);
  return 0;
}

std::size_t mp3_bytes(const std::vector<int16_t>& pcm, int rate) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 48);
  lame_set_quality(lame, 5);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_write_id3tag_automatic(lame, 0);
  lame_init_params(lame);
  std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200);
  int written = lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                                   out.data(), static_cast<int>(out.size()));
  int flushed =
      lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
  lame_close(lame);
  return static_cast<std::size_t>(written + flushed);
}

}  // namespace

int main() {
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    std::fprintf(stderr, "speech floor: espeak-ng could not start\n");
    return 1;
  }
  espeak_SetSynthCallback(collect);
  std::string line;
  while (std::getline(std::cin, line)) {
    auto started = std::chrono::steady_clock::now();
    if (espeak_SetVoiceByName("en-us+f3") != EE_OK) return 1;
    espeak_SetParameter(espeakRATE, 160, 0);
    std::vector<int16_t> pcm;
    if (espeak_Synth(line.c_str(), line.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     &pcm) != EE_OK) {
      return 1;
    }
    if (pcm.empty() || mp3_bytes(pcm, rate) == 0) return 1;
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", took.count());
  }
  return 0;
}
