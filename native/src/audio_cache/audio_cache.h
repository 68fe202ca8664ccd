// The shell's audio cache: one file per speech cache key in the "tts" folder of the configuration
// directory, prepared (moved from the former cache folder, created, trimmed) once per run.
// Plain C++: no GTK types, testable on temporary folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::audio_cache {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Trimming starts only above the threshold and stops at or below the target.
inline constexpr std::uintmax_t kTrimThreshold = 314'572'800;  // 300 MiB
inline constexpr std::uintmax_t kTrimTarget = 209'715'200;     // 200 MiB

inline constexpr const char* kFolderName = "tts";

// SHA-256 of the key's UTF-8 bytes as 64 lowercase hexadecimal digits, then ".mp3".
std::string file_name_for(std::string_view key);

// Deletes one file; false when it could not. Tests pass one that refuses some paths.
using Remove = std::function<bool(const fs::path&)>;
bool remove_file(const fs::path& path);

// Deletes the oldest entries (by modification time, then size, then path) while the folder holds
// more than the threshold, until it holds at most the target. A file that cannot be deleted stays
// and keeps counting. Entries whose size or time cannot be read are left out of the total.
void trim(const fs::path& folder, const Remove& remove = remove_file);

// The one-time preparation: the former folder is renamed into place only when nothing exists at
// `folder` yet; then `folder` is created and trimmed. Every failure is silent.
void prepare(const fs::path& folder, const std::optional<fs::path>& former_folder,
             const Remove& remove = remove_file);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`, so a
// reader sees the old content or the new, never a part. Throws std::runtime_error with the file
// system's text.
void write_file_atomically(const fs::path& path, const Bytes& bytes);

class AudioCache {
 public:
  // `config_dir` gives the configuration directory or throws the text the page receives;
  // `former_dir` gives the directory whose "tts" folder held the cache before.
  AudioCache(std::function<fs::path()> config_dir,
             std::function<std::optional<fs::path>()> former_dir);

  // The file of a key (running the preparation first on the first call).
  fs::path path_for(std::string_view key);

  // The bytes put under `key`; empty when there are none or they cannot be read.
  Bytes get(std::string_view key);

  // Stores the standard padded Base64 `audio` under `key`. Invalid Base64 throws and writes
  // nothing.
  void put(std::string_view key, std::string_view audio_base64);

 private:
  std::function<fs::path()> config_dir_;
  std::function<std::optional<fs::path>()> former_dir_;
  std::once_flag prepared_;
};

}  // namespace tovalune::audio_cache
