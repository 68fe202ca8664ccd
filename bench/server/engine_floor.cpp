// The floor of the load benchmark: N engines working side by side with no server between,
// each in the form it can run in (espeak-ng one per process, a decoder per thread), at the
// server's engine priority, so both meet the same competition on a shared machine. Prints
// {"kind", "engines", "seconds", "done", "per_second"} as JSON.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "engines.h"
#include "speech/synthesizer.h"
#include "speech/voices.h"
#include "transcribe/recognizer.h"
#include "transcribe/wav.h"

namespace {

using namespace tovalune::server;
using Clock = std::chrono::steady_clock;

// As the server's decoders run (see WorkPool); its speaker processes are only niced.
void engine_priority() {
  // SCHED_BATCH takes no real-time priority, so the zeroed parameter is the value it needs.
  // Neither call's result is checked: if one is refused, the thread decodes at the priority it
  // already has.
  sched_param none{};
  sched_setscheduler(0, SCHED_BATCH, &none);
  // On Linux a nice value belongs to a thread, so passing the thread id lowers this decoder alone
  // and leaves the main thread as it was.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kEngineNiceness);
}

const char* const kNumbers[] = {"one", "two",   "three", "four", "five",
                                "six", "seven", "eight", "nine", "ten"};

// The benchmark's cold sentences (as load.mjs sends them): 13 words, all different.
std::string sentence(int i) {
  // The decimal digits of i, lowest first, choose the four number words, with digit 0 giving
  // "one". For example, 1250 has the digits 0, 5, 2, 1 and gives "Train one six three two
  // leaves...". The sentences repeat after 10000.
  return std::string("Train ") + kNumbers[i % 10] + " " + kNumbers[(i / 10) % 10] + " " +
         kNumbers[(i / 100) % 10] + " " + kNumbers[(i / 1000) % 10] +
         " leaves the station for London every day";
}

// Forks one child per engine and gives each a pipe, through which it sends a single int, its count
// of finished sentences. The parent adds these up.
int speak_side_by_side(int engines, double seconds) {
  std::vector<int> pipes;
  std::vector<pid_t> children;
  for (int e = 0; e < engines; ++e) {
    int fd[2];
    if (pipe(fd) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      setpriority(PRIO_PROCESS, 0, kSpeakerNiceness);
      // First asked for after the fork, so each child sets up its own engine. The deadline is
      // computed later, which keeps this set-up out of the measured time.
      auto& synth = speech::Synthesizer::instance();
      auto params = speech::voice_params("coral", speech::style::kTutor);
      int done = 0;
      auto until = Clock::now() + std::chrono::duration<double>(seconds);
      while (Clock::now() < until) {
        // Starting points 1250 apart keep the engines on different sentences: engine 0 starts at
        // 0, engine 1 at 1250. Eight engines fill the 10000 distinct sentences, provided none gets
        // past 1250.
        synth.mp3(sentence(e * 1250 + done), params);
        ++done;
      }
      // One int fits in the pipe's buffer, so a child can finish before the parent reads it. _exit
      // skips the exit handlers and stream buffers inherited from the parent.
      if (write(fd[1], &done, sizeof done) != sizeof done) _exit(1);
      _exit(0);
    }
    // The parent must drop its write end: otherwise the read below would wait forever for a child
    // that died without reporting, instead of seeing end of file.
    close(fd[1]);
    pipes.push_back(fd[0]);
    children.push_back(pid);
  }
  int total = 0;
  for (size_t i = 0; i < pipes.size(); ++i) {
    int done = 0;
    if (read(pipes[i], &done, sizeof done) == sizeof done) total += done;
    close(pipes[i]);
    waitpid(children[i], nullptr, 0);
  }
  std::cout << nlohmann::json{{"kind", "speech"},
                              {"engines", engines},
                              {"seconds", seconds},
                              {"done", total},
                              {"per_second", total / seconds}}
            << "\n";
  return 0;
}

int transcribe_side_by_side(int engines, double seconds, const std::string& wav_file) {
  std::ifstream in(wav_file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  transcribe::Clip clip = transcribe::parse_wav(bytes.str());
  // The decoders are built one after another before the clock starts, so loading the models
  // doesn't count. The threads share the one parsed clip.
  std::vector<std::unique_ptr<transcribe::Recognizer>> decoders;
  for (int e = 0; e < engines; ++e) {
    transcribe::RecognizerSettings settings;
    settings.model_folder = TOVALUNE_SPHINX_MODEL;
    decoders.push_back(std::make_unique<transcribe::Recognizer>(settings));
  }
  std::atomic<int> total{0};
  auto started = Clock::now();
  auto until = started + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (auto& d : decoders) {
    // The pointer is copied into the thread, while the clip, deadline and total are shared by
    // reference. They outlive the threads because all are joined below.
    threads.emplace_back([&, decoder = d.get()] {
      engine_priority();
      while (Clock::now() < until) {
        decoder->transcribe(clip);
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Taken after the joins, so it includes decodes that ran past the deadline and were counted.
  // With 40 decodes in 10.5 s the rate is about 3.81, not 4.
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  std::cout << nlohmann::json{{"kind", "transcription"},
                              {"engines", engines},
                              {"seconds", elapsed},
                              {"done", total.load()},
                              {"per_second", total / elapsed}}
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tovalune_engine_floor speech|transcription ENGINES SECONDS [clip.wav]\n";
    return 2;
  }
  std::string kind = argv[1];
  int engines = std::stoi(argv[2]);
  double seconds = std::stod(argv[3]);
  if (kind == "speech") return speak_side_by_side(engines, seconds);
  if (kind == "transcription" && argc >= 5)
    return transcribe_side_by_side(engines, seconds, argv[4]);
  std::cerr << "tovalune_engine_floor: unknown kind or no clip\n";
  return 2;
}
