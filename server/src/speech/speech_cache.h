#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tovalune::server::speech {

// Finished MP3s on disk, one file per request key (its SHA-256), so a repeated request
// costs a file read. Plain files: the entries are immutable blobs looked up by one key,
// and a file renamed into place is never seen half written.
class SpeechCache {
 public:
  explicit SpeechCache(std::filesystem::path folder);

  std::optional<std::string> get(const std::string& key) const;
  // Failures to write are thrown; the caller decides whether they matter.
  void put(const std::string& key, const std::string& audio) const;

  // The key of one request: every field that changes the audio.
  static std::string key_of(const std::string& voices_tag, const std::string& voice,
                            const std::string& style, const std::string& text);

 private:
  std::filesystem::path file_of(const std::string& key) const;
  std::filesystem::path folder_;
};

}  // namespace tovalune::server::speech
