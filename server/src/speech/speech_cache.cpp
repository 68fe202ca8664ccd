/*
 * Keeps audio as files in one folder, with a running byte total that decides when old ones are
 * deleted. The constructor counts what the folder already holds; put writes a temporary file,
 * renames it into place and adjusts the total. get takes no lock and refreshes the file's
 * modification time, the order in which trim deletes. The mutex guards total_, and trim expects
 * its caller to hold it.
 */
#include "speech/speech_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "common/digest.h"
#include "common/private_files.h"

namespace tovalune::server::speech {

namespace fs = std::filesystem;

SpeechCache::SpeechCache(fs::path folder, std::uintmax_t trim_threshold, std::uintmax_t trim_target)
    : folder_(std::move(folder)), threshold_(trim_threshold), target_(trim_target) {
  make_private_folder(folder_);
  std::error_code ec;
  // The error_code forms end the loop on a listing failure instead of throwing, and an entry whose
  // size can not be read is not counted.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    auto size = it->file_size(size_ec);
    if (!size_ec) total_ += size;
  }
  std::lock_guard lock(mutex_);
  trim();
}

std::string SpeechCache::key_of(const std::string& voices_tag, const VoiceParams& params,
                                const std::string& text) {
  std::string joined = voices_tag;
  for (const std::string& part :
       {params.espeak_voice, std::to_string(params.pitch), std::to_string(params.range),
        std::to_string(params.rate), std::to_string(params.word_gap), text}) {
    // The zero byte keeps neighbouring fields apart: pitch 5 with range 50 and pitch 55 with range
    // 0 would otherwise both join as "550" and share a key.
    joined.push_back('\0');
    joined += part;
  }
  return sha256_hex(joined);
}

fs::path SpeechCache::file_of(const std::string& key) const { return folder_ / (key + ".mp3"); }

std::optional<std::string> SpeechCache::get(const std::string& key) const {
  fs::path file = file_of(key);
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string audio = bytes.str();
  // An empty file counts as a miss.
  if (audio.empty()) return std::nullopt;
  std::error_code ignored;
  fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);  // recently used
  return audio;
}

void SpeechCache::put(const std::string& key, const std::string& audio) {
  static std::atomic<unsigned long> counter{0};
  fs::path final_path = file_of(key);
  fs::path temp = final_path;
  // Process id and counter give each write its own temporary name, so two writers of one key do
  // not mix their bytes. It lies beside the final file, as rename needs the same file system.
  temp += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  write_private_file(temp, audio);
  std::error_code ec;
  auto before = fs::file_size(final_path, ec);
  if (ec) before = 0;
  fs::rename(temp, final_path);
  std::lock_guard lock(mutex_);
  // An overwritten entry's old size is taken off first: 500 held, 100 replaced by 120, gives 520.
  // The min stops the unsigned subtraction from wrapping when the count is below the old size.
  total_ = total_ - std::min(total_, before) + audio.size();
  trim();
}

std::uintmax_t SpeechCache::size() const {
  std::lock_guard lock(mutex_);
  return total_;
}

// Oldest use first (then size, then name); a file that can not be removed keeps counting.
void SpeechCache::trim() {
  if (total_ <= threshold_) return;
  std::vector<std::tuple<fs::file_time_type, std::uintmax_t, fs::path>> entries;
  std::uintmax_t listed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec, time_ec;
    auto size = it->file_size(size_ec);
    auto time = it->last_write_time(time_ec);
    if (size_ec || time_ec) continue;
    entries.emplace_back(time, size, it->path());
    listed += size;
  }
  std::sort(entries.begin(), entries.end());
  // The fresh listing replaces the running count, which drifts if files change behind this
  // object's back.
  total_ = listed;
  for (const auto& [time, size, path] : entries) {
    if (total_ <= target_) break;
    std::error_code remove_ec;
    if (fs::remove(path, remove_ec)) total_ -= size;
  }
}

}  // namespace tovalune::server::speech
