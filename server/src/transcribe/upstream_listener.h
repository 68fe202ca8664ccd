#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "transcribe/wav.h"

namespace tovalune::server::transcribe {

// A failure of the transcription service, worded for the client: the HTTP status to answer
// and "openai <status>: <its message>".
class UpstreamListenerError : public std::runtime_error {
 public:
  UpstreamListenerError(int status, const std::string& text)
      : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct UpstreamListenerSettings {
  std::string base_url;  // an OpenAI-compatible API root, for example "http://127.0.0.1:9000/v1"
  std::string key;       // the bearer key; empty sends no authorisation (a local model server)
  std::string model = "whisper-1";
  int timeout_seconds = 60;
};

// Transcription by an OpenAI-compatible "/audio/transcriptions" endpoint: the clip is sent
// as a WAV file with the model and the language "en", and the answer's "text" is returned.
class UpstreamListener {
 public:
  explicit UpstreamListener(UpstreamListenerSettings settings);
  // `prompt` is the sentence the learner was asked to say (sent as the service's `prompt`), or "".
  std::string transcribe(const Clip& clip, std::string_view prompt = {}) const;

 private:
  UpstreamListenerSettings settings_;
  std::string origin_;
  std::string prefix_;
};

}  // namespace tovalune::server::transcribe
