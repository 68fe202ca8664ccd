#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "transcribe/wav.h"

namespace tovalune::server::transcribe {

// PocketSphinx with its en-us model. One decoder, used by one request at a time.
class Recognizer {
 public:
  // Loads the model from the folder (the one with en-us/, en-us.lm.bin and
  // cmudict-en-us.dict); throws std::runtime_error when it can not.
  explicit Recognizer(const std::string& model_folder);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // The words heard in the clip, lower case; empty when nothing was understood.
  std::string transcribe(const Clip& clip);

 private:
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::mutex mutex_;
};

}  // namespace tovalune::server::transcribe
