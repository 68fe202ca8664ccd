#include "transcribe/recognizer.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "common/text.h"
#include "transcribe/pronunciation.h"

namespace tovalune::server::transcribe {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPromptSearch = "prompt";

// A file under the temporary folder only this process can read, removed with the object.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& contents) {
    path = (fs::temp_directory_path() / "tovalune-lm-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("pocketsphinx: no temporary file for the model");
    size_t written = 0;
    while (written < contents.size()) {
      ssize_t n = write(fd, contents.data() + written, contents.size() - written);
      if (n <= 0) {
        close(fd);
        std::remove(path.c_str());
        throw std::runtime_error("pocketsphinx: could not write the model");
      }
      written += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TempFile() { std::remove(path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};

// The library's log is one stream for the whole process, and a decoder whose settings name a log
// file opens it at start and closes the stream before, while other decoders may be writing to
// it: the heap corruption seen with decoders at work at once. The log is turned off once, before
// any decoder, and no decoder names a file.
void silence_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

// Starting a decoder also sets the library's process-wide debug level; starts go one at a time,
// the decoding after them does not.
std::mutex& decoder_start_mutex() {
  static std::mutex m;
  return m;
}

// The front end's noise estimate follows the clips it has heard. Running it alone over the clip
// first (what a whole first decoding did to it, without the search) tunes it to this clip, its
// microphone and room, not the last learner's; the one search after it is the answer.
void tune_front_end(ps_decoder_t* ps, const Clip& clip) {
  if (clip.samples.empty()) return;
  fe_t* fe = ps_get_fe(ps);
  if (fe_start_utt(fe) < 0) throw std::runtime_error("pocketsphinx: could not start");
  const int16* samples = clip.samples.data();
  size_t left = clip.samples.size();
  int32 frames = 0;
  fe_process_frames(fe, &samples, &left, nullptr, &frames, nullptr);  // counts the frames only
  auto width = static_cast<size_t>(fe_get_output_size(fe));
  // One more frame for what the end of the clip leaves.
  std::vector<mfcc_t> cepstra((static_cast<size_t>(frames) + 1) * width);
  std::vector<mfcc_t*> rows(static_cast<size_t>(frames) + 1);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = cepstra.data() + i * width;
  samples = clip.samples.data();
  left = clip.samples.size();
  int32 made = frames;
  int32 tail = 0;
  if (fe_process_frames(fe, &samples, &left, rows.data(), &made, nullptr) < 0 || made > frames ||
      fe_end_utt(fe, rows[static_cast<size_t>(made)], &tail) < 0) {
    throw std::runtime_error("pocketsphinx: could not read the audio");
  }
}

}  // namespace

struct Recognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  std::string general_search;  // the name of the search over the general model
  ~Decoder() {
    if (ps != nullptr) ps_free(ps);
    if (config != nullptr) cmd_ln_free_r(config);
  }
  bool knows(const std::string& word) const { return !phones_of(word).empty(); }
  std::string phones_of(const std::string& entry) const {
    char* phones = ps_lookup_word(ps, entry.c_str());
    std::string text = phones == nullptr ? "" : phones;
    ckd_free(phones);
    return text;
  }
  // Adds a pronunciation to a word: as the word when the dictionary lacks it, else as its next
  // variant ("word(3)"), unless it has that one already. Decoding gives the word either way.
  void add(const std::string& word, const std::string& phones) {
    if (phones.empty()) return;
    std::string entry = word;
    for (int n = 2; !phones_of(entry).empty(); ++n) {
      if (phones_of(entry) == phones) return;
      entry = word + "(" + std::to_string(n) + ")";
    }
    ps_add_word(ps, entry.c_str(), phones.c_str(), 0);
  }
};

Recognizer::Recognizer(const RecognizerSettings& settings) : settings_(settings) {
  if (settings_.decoders < 1) settings_.decoders = 1;
  auto first = make_decoder();
  if (!settings_.course_sentences.empty() && fs::exists(settings_.course_sentences)) {
    std::ifstream in(settings_.course_sentences);
    std::set<std::string> words;
    for (std::string line; std::getline(in, line);) {
      auto sentence = words_of(line);
      if (sentence.empty()) continue;
      course_.add(sentence);
      ++course_count_;
      words.insert(sentence.begin(), sentence.end());
    }
    std::vector<std::string> missing;
    for (const auto& w : words) {
      if (!first->knows(w)) missing.push_back(w);
    }
    try {
      added_ = espeak_pronunciations(missing);
      accented_ = espeak_pronunciations({words.begin(), words.end()}, Reading::brazilian);
    } catch (const std::exception& e) {
      std::cerr << "tovalune-server: course words without pronunciations: " << e.what() << "\n";
    }
    add_words(*first);
  }
  made_ = 1;
  idle_.push_back(std::move(first));
}

Recognizer::~Recognizer() = default;

std::unique_ptr<Recognizer::Decoder> Recognizer::make_decoder() const {
  fs::path folder(settings_.model_folder);
  fs::path hmm = folder / "en-us";
  fs::path lm = folder / "en-us.lm.bin";
  fs::path dict = folder / "cmudict-en-us.dict";
  for (const auto& p : {hmm, lm, dict}) {
    if (!fs::exists(p)) throw std::runtime_error("pocketsphinx: no model file " + p.string());
  }
  silence_library_log();
  auto d = std::make_unique<Decoder>();
  {
    std::lock_guard one_start(decoder_start_mutex());
    d->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                            "-dict", dict.c_str(), "-samprate", "16000", nullptr);
    if (d->config == nullptr) throw std::runtime_error("pocketsphinx: bad settings");
    d->ps = ps_init(d->config);
    if (d->ps == nullptr) throw std::runtime_error("pocketsphinx: the model did not load");
  }
  const char* search = ps_get_search(d->ps);
  d->general_search = search == nullptr ? "" : search;
  add_words(*d);
  prime(*d);
  return d;
}

// A new decoder's first clip follows a second of faint, fixed noise rather than the digital
// silence of the start-up check: the start a decoder has after a quiet room.
void Recognizer::prime(Decoder& d) {
  std::minstd_rand noise(20261222);
  std::uniform_int_distribution<int> sample(-40, 40);
  std::vector<int16_t> quiet(16000);
  for (auto& s : quiet) s = static_cast<int16_t>(sample(noise));
  if (ps_start_utt(d.ps) < 0) throw std::runtime_error("pocketsphinx: could not start");
  ps_process_raw(d.ps, quiet.data(), quiet.size(), FALSE, TRUE);
  ps_end_utt(d.ps);
}

void Recognizer::add_words(Decoder& d) const {
  for (const auto& [word, phones] : added_) d.add(word, phones);
  for (const auto& [word, phones] : accented_) d.add(word, phones);
}

std::unique_ptr<Recognizer::Decoder> Recognizer::checkout() {
  std::unique_lock lock(pool_mutex_);
  pool_free_.wait(lock, [&] { return !idle_.empty() || made_ < settings_.decoders; });
  if (!idle_.empty()) {
    auto d = std::move(idle_.back());
    idle_.pop_back();
    return d;
  }
  // Decoders are made when first needed, so an idle server holds one model only.
  ++made_;
  lock.unlock();
  try {
    auto d = make_decoder();
    std::lock_guard words(words_mutex_);
    for (const auto& [word, phones] : prompt_words_) {
      d->add(word, phones.first);
      d->add(word, phones.second);
    }
    return d;
  } catch (...) {
    lock.lock();
    --made_;
    pool_free_.notify_one();
    throw;
  }
}

void Recognizer::give_back(std::unique_ptr<Decoder> decoder) {
  std::lock_guard lock(pool_mutex_);
  idle_.push_back(std::move(decoder));
  pool_free_.notify_one();
}

std::string Recognizer::transcribe(const Clip& clip, std::string_view prompt) {
  auto decoder = checkout();
  try {
    std::string text = decode(*decoder, clip, prompt);
    give_back(std::move(decoder));
    return text;
  } catch (...) {
    // A decoder that failed part way may be in any state: a fresh one takes its place later.
    std::lock_guard lock(pool_mutex_);
    --made_;
    pool_free_.notify_one();
    throw;
  }
}

void Recognizer::pronounce_new_words(Decoder& decoder, const std::vector<std::string>& words) {
  std::vector<std::string> unknown;
  {
    std::lock_guard lock(words_mutex_);
    for (const auto& w : words) {
      if (accented_.count(w)) continue;  // a course word: this decoder has it already
      auto it = prompt_words_.find(w);
      if (it == prompt_words_.end()) {
        unknown.push_back(w);
      } else {
        decoder.add(w, it->second.first);
        decoder.add(w, it->second.second);
      }
    }
  }
  if (unknown.empty()) return;
  std::vector<std::string> missing;
  for (const auto& w : unknown) {
    if (!decoder.knows(w)) missing.push_back(w);
  }
  std::map<std::string, std::string> american, brazilian;
  try {
    american = espeak_pronunciations(missing);
    brazilian = espeak_pronunciations(unknown, Reading::brazilian);
  } catch (const std::exception& e) {
    std::cerr << "tovalune-server: " << e.what() << "\n";
    return;  // tried again with the next prompt that needs them
  }
  std::lock_guard lock(words_mutex_);
  for (const auto& w : unknown) {
    auto& phones = prompt_words_[w];
    if (auto it = american.find(w); it != american.end()) phones.first = it->second;
    if (auto it = brazilian.find(w); it != brazilian.end()) phones.second = it->second;
    decoder.add(w, phones.first);
    decoder.add(w, phones.second);
  }
}

std::string Recognizer::decode(Decoder& d, const Clip& clip, std::string_view prompt) {
  ps_decoder_t* ps = d.ps;
  std::vector<std::string> expected = words_of(prompt);
  bool prompted = !expected.empty() && !course_.empty();
  if (prompted) {
    pronounce_new_words(d, expected);
    NgramCounts counts = course_;
    counts.add(expected, settings_.prompt_weight);
    TempFile file(counts.arpa());
    ngram_model_t* lm =
        ngram_model_read(ps_get_config(ps), file.path.c_str(), NGRAM_ARPA, ps_get_logmath(ps));
    if (lm == nullptr) throw std::runtime_error("pocketsphinx: the sentence model did not load");
    int set = ps_set_lm(ps, kPromptSearch, lm);
    ngram_model_free(lm);  // the search holds its own reference
    if (set < 0 || ps_set_search(ps, kPromptSearch) < 0) {
      throw std::runtime_error("pocketsphinx: the sentence model did not start");
    }
  } else if (!d.general_search.empty()) {
    ps_set_search(ps, d.general_search.c_str());
  }
  tune_front_end(ps, clip);
  if (ps_start_utt(ps) < 0) throw std::runtime_error("pocketsphinx: could not start");
  if (!clip.samples.empty() &&
      ps_process_raw(ps, clip.samples.data(), clip.samples.size(), FALSE, TRUE) < 0) {
    ps_end_utt(ps);
    throw std::runtime_error("pocketsphinx: could not read the audio");
  }
  if (ps_end_utt(ps) < 0) throw std::runtime_error("pocketsphinx: could not finish");
  int32 score = 0;
  const char* hyp = ps_get_hyp(ps, &score);
  return hyp == nullptr ? std::string() : collapse_whitespace(hyp);
}

}  // namespace tovalune::server::transcribe
