#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "transcribe/language_model.h"
#include "transcribe/wav.h"

namespace tovalune::server::transcribe {

struct RecognizerSettings {
  // The folder with en-us/, en-us.lm.bin and cmudict-en-us.dict.
  std::string model_folder;
  // The course's sentences, one a line; "" or a missing file leaves only the general model.
  std::string course_sentences;
  // Decoders that may run at once; each holds its own copy of the model.
  int decoders = 1;
  // How many times the expected sentence counts among the course's when a prompt is given.
  int prompt_weight = 8;
};

// PocketSphinx with its en-us model, a pool of decoders. Without a prompt the general model
// listens (talks are free speech); with one, a model of the course's sentences in which the
// expected sentence weighs more, so that a learner who says it is heard and one who says
// another sentence of the course is heard saying that one.
class Recognizer {
 public:
  // Loads the model and starts one decoder; throws std::runtime_error when it can not.
  explicit Recognizer(const RecognizerSettings& settings);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // The words heard in the clip, lower case; empty when nothing was understood. `prompt` is the
  // sentence the learner was asked to say, or empty. Waits while every decoder is busy.
  std::string transcribe(const Clip& clip, std::string_view prompt = {});

  bool has_course_model() const { return !course_.empty(); }
  size_t course_sentences() const { return course_count_; }
  // Words of the course that the dictionary lacks and espeak-ng's phonemes gave.
  const std::map<std::string, std::string>& added_words() const { return added_; }
  // Second pronunciations of the course's words: their spelling read by Portuguese rules.
  const std::map<std::string, std::string>& accented_words() const { return accented_; }
  int decoders() const { return settings_.decoders; }

 private:
  struct Decoder;
  std::unique_ptr<Decoder> make_decoder() const;
  std::unique_ptr<Decoder> checkout();
  void give_back(std::unique_ptr<Decoder> decoder);
  std::string decode(Decoder& decoder, const Clip& clip, std::string_view prompt);
  void pronounce_new_words(Decoder& decoder, const std::vector<std::string>& words);
  void add_words(Decoder& decoder) const;
  static void prime(Decoder& decoder);

  RecognizerSettings settings_;
  NgramCounts course_;
  size_t course_count_ = 0;
  std::map<std::string, std::string> added_;
  std::map<std::string, std::string> accented_;

  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<Decoder>> idle_;
  int made_ = 0;

  // Pronunciations found for prompt words outside the course, American and Brazilian ("" when
  // espeak-ng had none).
  std::mutex words_mutex_;
  std::map<std::string, std::pair<std::string, std::string>> prompt_words_;
};

}  // namespace tovalune::server::transcribe
