#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "speech/voices.h"

namespace tovalune::server::speech {

// Trimming starts above the threshold and stops at or below the target (the app's own rule).
inline constexpr std::uintmax_t kCacheTrimThreshold = 300ull * 1024 * 1024;
inline constexpr std::uintmax_t kCacheTrimTarget = 200ull * 1024 * 1024;

// Finished MP3s on disk, one file per request key (its SHA-256), so a repeated request
// costs a file read. Plain files: the entries are immutable blobs looked up by one key,
// and a file renamed into place is never seen half written. The folder is the owner's
// alone (lines may hold learners' names); the least recently used entries go first when it
// grows past the threshold.
class SpeechCache {
 public:
  explicit SpeechCache(std::filesystem::path folder,
                       std::uintmax_t trim_threshold = kCacheTrimThreshold,
                       std::uintmax_t trim_target = kCacheTrimTarget);

  std::optional<std::string> get(const std::string& key) const;
  // Failures to write are thrown; the caller decides whether they matter.
  void put(const std::string& key, const std::string& audio);

  // The key of one request: what changes the audio, so style texts that speak alike share it.
  static std::string key_of(const std::string& voices_tag, const VoiceParams& params,
                            const std::string& text);

  // Bytes held, as counted by this cache.
  std::uintmax_t size() const;

 private:
  std::filesystem::path file_of(const std::string& key) const;
  void trim();
  std::filesystem::path folder_;
  std::uintmax_t threshold_;
  std::uintmax_t target_;
  mutable std::mutex mutex_;
  std::uintmax_t total_ = 0;
};

}  // namespace tovalune::server::speech
