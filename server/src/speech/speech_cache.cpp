#include "speech/speech_cache.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/digest.h"

namespace tovalune::server::speech {

namespace fs = std::filesystem;

SpeechCache::SpeechCache(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
}

std::string SpeechCache::key_of(const std::string& voices_tag, const std::string& voice,
                                const std::string& style, const std::string& text) {
  std::string joined = voices_tag;
  for (const auto* part : {&voice, &style, &text}) {
    joined.push_back('\0');
    joined += *part;
  }
  return sha256_hex(joined);
}

fs::path SpeechCache::file_of(const std::string& key) const { return folder_ / (key + ".mp3"); }

std::optional<std::string> SpeechCache::get(const std::string& key) const {
  std::ifstream in(file_of(key), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string audio = bytes.str();
  if (audio.empty()) return std::nullopt;
  return audio;
}

void SpeechCache::put(const std::string& key, const std::string& audio) const {
  static std::atomic<unsigned long> counter{0};
  fs::path final_path = file_of(key);
  fs::path temp = final_path;
  temp += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(audio.data(), static_cast<std::streamsize>(audio.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw std::runtime_error("speech cache: could not write " + temp.string());
    }
  }
  fs::rename(temp, final_path);
}

}  // namespace tovalune::server::speech
