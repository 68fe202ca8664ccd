#include "speech/speaker_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "speech/synthesizer.h"

namespace tovalune::server::speech {

namespace {

using Clock = std::chrono::steady_clock;

// Frames on the socket pair: a 4-byte length, then the bytes. Answers start with 'O' (the
// result follows) or 'E' (an error text follows).
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One write per frame, so the other side wakes once for it.
bool send_frame(int fd, const std::string& bytes) {
  uint32_t size = static_cast<uint32_t>(bytes.size());
  std::string frame = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                       static_cast<char>(size >> 8), static_cast<char>(size)};
  frame += bytes;
  return write_all(fd, frame.data(), frame.size());
}

// Reads exactly size bytes before the deadline (none: wait as long as it takes).
bool read_all(int fd, char* data, size_t size, const Clock::time_point* deadline) {
  while (size > 0) {
    if (deadline != nullptr) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

constexpr uint32_t kMaxFrame = 64 * 1024 * 1024;

bool read_frame(int fd, std::string& out, const Clock::time_point* deadline) {
  unsigned char head[4];
  if (!read_all(fd, reinterpret_cast<char*>(head), 4, deadline)) return false;
  uint32_t size = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) |
                  uint32_t{head[3]};
  if (size > kMaxFrame) return false;
  out.assign(size, '\0');
  return read_all(fd, out.data(), size, deadline);
}

// The worker's whole life; it never returns into the parent's code.
[[noreturn]] void serve(int fd) {
  std::string request;
  try {
    Synthesizer& synth = Synthesizer::instance();
    if (!send_frame(fd, "O" + synth.version())) _exit(1);
    while (read_frame(fd, request, nullptr)) {
      std::string answer;
      try {
        auto r = nlohmann::json::parse(request);
        VoiceParams p{r.at("voice").get<std::string>(), r.at("pitch").get<int>(),
                      r.at("range").get<int>(), r.at("rate").get<int>(), r.at("gap").get<int>()};
        answer = "O" + synth.mp3(r.at("text").get<std::string>(), p);
      } catch (const std::exception& e) {
        answer = std::string("E") + e.what();
      }
      if (!send_frame(fd, answer)) break;
    }
  } catch (const std::exception& e) {
    send_frame(fd, std::string("E") + e.what());
  }
  _exit(0);
}

}  // namespace

SpeakerProcess::SpeakerProcess(std::chrono::milliseconds deadline, int niceness)
    : deadline_(deadline), niceness_(niceness) {
  spawn();
}

SpeakerProcess::~SpeakerProcess() { end(); }

void SpeakerProcess::spawn() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error("speech: no socket pair for a speaker process");
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    throw std::runtime_error("speech: could not start a speaker process");
  }
  if (pid == 0) {
    // The worker: ends with its parent, and keeps none of the parent's sockets or files
    // (a client connection held open here would never close).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    if (niceness_ > 0) setpriority(PRIO_PROCESS, 0, niceness_);
    if (dup2(pair[1], 3) < 0) _exit(1);
    close_range(4, ~0U, 0);
    serve(3);
  }
  close(pair[1]);
  pid_ = pid;
  fd_ = pair[0];
  std::string hello;
  auto until = Clock::now() + deadline_;
  if (!read_frame(fd_, hello, &until) || hello.empty() || hello[0] != 'O') {
    std::string why = hello.size() > 1 ? hello.substr(1) : "it did not answer";
    end();
    throw std::runtime_error("speech: the speaker process did not start (" + why + ")");
  }
  version_ = hello.substr(1);
}

void SpeakerProcess::end() {
  if (fd_ >= 0) close(fd_);  // the worker reads the end of its input and leaves
  fd_ = -1;
  if (pid_ > 0) {
    int status = 0;
    // A worker busy with a long text is not waited for.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  pid_ = -1;
}

std::string SpeakerProcess::exchange(const std::string& request) {
  if (fd_ < 0) spawn();
  std::string answer;
  auto until = Clock::now() + deadline_;
  if (!send_frame(fd_, request) || !read_frame(fd_, answer, &until) || answer.empty()) {
    end();  // dead or hung: the next request gets a fresh worker
    try {
      spawn();
    } catch (const std::exception&) {
    }
    throw std::runtime_error("speech: the speaker process failed");
  }
  return answer;
}

std::string SpeakerProcess::mp3(const std::string& text, const VoiceParams& params) {
  nlohmann::json request = {{"text", text},          {"voice", params.espeak_voice},
                            {"pitch", params.pitch}, {"range", params.range},
                            {"rate", params.rate},   {"gap", params.word_gap}};
  std::string answer = exchange(request.dump());
  if (answer[0] != 'O') throw std::runtime_error(answer.substr(1));
  return answer.substr(1);
}

}  // namespace tovalune::server::speech
