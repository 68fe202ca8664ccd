#include "audio_cache/audio_cache.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "ndb/base64.h"

namespace tovalune::audio_cache {

std::string file_name_for(std::string_view key) {
  std::unique_ptr<gchar, decltype(&g_free)> hex(
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()),
                                  key.size()),
      g_free);
  return std::string(hex.get()) + ".mp3";
}

bool remove_file(const fs::path& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

void trim(const fs::path& folder, const Remove& remove) {
  struct Entry {
    fs::file_time_type time;
    std::uintmax_t size;
    fs::path path;
  };
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  // A listing that fails part way trims by what it has read; it never fails the cache call.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec, time_ec;
    auto size = it->file_size(size_ec);
    auto time = it->last_write_time(time_ec);
    if (size_ec || time_ec) continue;
    entries.push_back({time, size, it->path()});
    total += size;
  }
  if (total <= kTrimThreshold) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.time, a.size, a.path) < std::tie(b.time, b.size, b.path);
  });
  for (const auto& entry : entries) {
    if (total <= kTrimTarget) break;
    if (remove(entry.path)) total -= entry.size;
  }
}

void prepare(const fs::path& folder, const std::optional<fs::path>& former_folder,
             const Remove& remove) {
  std::error_code ec;
  if (former_folder && fs::is_directory(*former_folder, ec) &&
      !fs::exists(fs::symlink_status(folder, ec))) {
    fs::create_directories(folder.parent_path(), ec);
    fs::rename(*former_folder, folder, ec);
  }
  fs::create_directories(folder, ec);  // 0777 before the umask
  trim(folder, remove);
}

namespace {

[[noreturn]] void fail_with_errno() { throw std::runtime_error(std::strerror(errno)); }

// A name no other put of this process or another can be using at the same time.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
         ".part";
}

}  // namespace

void write_file_atomically(const fs::path& path, const Bytes& bytes) {
  const fs::path temporary = temporary_beside(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail_with_errno();
  // Throws the failing call's error once the temporary file (still open when `open_fd` >= 0)
  // is gone.
  auto give_up = [&](int open_fd) {
    int saved = errno;
    if (open_fd >= 0) ::close(open_fd);
    ::unlink(temporary.c_str());
    errno = saved;
    fail_with_errno();
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      give_up(fd);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) give_up(fd);
  if (::close(fd) != 0) give_up(-1);
  if (::rename(temporary.c_str(), path.c_str()) != 0) give_up(-1);
}

AudioCache::AudioCache(std::function<fs::path()> config_dir,
                       std::function<std::optional<fs::path>()> former_dir)
    : config_dir_(std::move(config_dir)), former_dir_(std::move(former_dir)) {}

fs::path AudioCache::path_for(std::string_view key) {
  // An unknown configuration directory throws here, before the preparation runs.
  const fs::path folder = config_dir_() / kFolderName;
  std::call_once(prepared_, [&] {
    std::optional<fs::path> former;
    if (auto dir = former_dir_ ? former_dir_() : std::nullopt) former = *dir / kFolderName;
    prepare(folder, former);
  });
  return folder / file_name_for(key);
}

Bytes AudioCache::get(std::string_view key) {
  const fs::path path = path_for(key);
  // Any entry that cannot be read (missing, a folder, no permission) is a miss, never an error.
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) return {};
  std::unique_ptr<gchar, decltype(&g_free)> owned(data, g_free);
  const auto* first = reinterpret_cast<const std::uint8_t*>(data);
  return Bytes(first, first + size);
}

void AudioCache::put(std::string_view key, std::string_view audio_base64) {
  const fs::path path = path_for(key);
  auto bytes = ndb::decode_base64(audio_base64);
  if (!bytes) throw std::runtime_error("audio_cache: the audio is not valid Base64");
  // The preparation creates the folder but ignores its failure; a put says why it is missing
  // (a read-only configuration folder), not that the file has no folder.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) throw std::runtime_error(ec.message());
  write_file_atomically(path, *bytes);
}

}  // namespace tovalune::audio_cache
