/*
 * Writes files and folders that only their owner may read. Writing and appending share one loop
 * and differ only in the open flag, and a system error becomes an exception.
 */
#include "common/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tovalune::server {

namespace fs = std::filesystem;

// The folder must exist before its rights are set. Replacing the rights, not adding to them, is
// what removes access an existing folder gave to others.
void make_private_folder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

namespace {
// The 0600 given to open() counts only when the file is created, hence the fchmod after it.
void write_with(const fs::path& file, const std::string& bytes, int flags) {
  int fd = open(file.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("could not write " + file.string() + ": " + std::strerror(errno));
  }
  fchmod(fd, 0600);  // a file made earlier with wider rights is narrowed
  const char* data = bytes.data();
  size_t left = bytes.size();
  // write() may take only part of the bytes, so the loop moves on by what was taken. A signal's
  // interruption is retried.
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is saved before close(), which may change errno.
      std::string why = std::strerror(errno);
      close(fd);
      throw std::runtime_error("could not write " + file.string() + ": " + why);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) throw std::runtime_error("could not write " + file.string());
}
}  // namespace

void write_private_file(const fs::path& file, const std::string& bytes) {
  write_with(file, bytes, O_TRUNC);
}

void append_private_file(const fs::path& file, const std::string& bytes) {
  write_with(file, bytes, O_APPEND);
}

}  // namespace tovalune::server
