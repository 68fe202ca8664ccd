/*
 * Posts a clip to an HTTP transcription endpoint and returns the text of the JSON answer. The
 * constructor splits the base URL once into an origin for the HTTP client and a path prefix, and
 * transcribe uses both with a new client for each call. No answer, a status outside 200 to 299 and
 * a body without a text string each end in an UpstreamListenerError.
 */
#include "transcribe/upstream_listener.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace tovalune::server::transcribe {

namespace {

// The longest transcript kept: a 30-second clip never needs more.
constexpr size_t kMaxText = 2000;

// Parses without exceptions: a body that is not JSON, such as an HTML error page, is no object and
// falls through to the fixed sentence. An "error" that is a string and an "error" object with a
// string "message" both give their own words.
std::string upstream_message(const std::string& body) {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("error")) {
    const auto& e = parsed["error"];
    if (e.is_string()) return e.get<std::string>();
    if (e.is_object() && e.contains("message") && e["message"].is_string())
      return e["message"].get<std::string>();
  }
  return "the transcription service refused the clip";
}

}  // namespace

UpstreamListener::UpstreamListener(UpstreamListenerSettings settings)
    : settings_(std::move(settings)) {
  const std::string& url = settings_.base_url;
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos ||
      (url.substr(0, scheme_end) != "http" && url.substr(0, scheme_end) != "https")) {
    throw std::invalid_argument("listener url must start with http:// or https://");
  }
  size_t path_start = url.find('/', scheme_end + 3);
  origin_ = url.substr(0, path_start);
  prefix_ = path_start == std::string::npos ? "" : url.substr(path_start);
  while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

std::string UpstreamListener::transcribe(const Clip& clip, std::string_view prompt) const {
  httplib::Client client(origin_);
  client.set_connection_timeout(10);
  client.set_read_timeout(settings_.timeout_seconds);
  if (!settings_.key.empty()) client.set_bearer_token_auth(settings_.key);
  httplib::MultipartFormDataItems items = {
      {"file", make_wav(clip.samples), "clip.wav", "audio/wav"},
      {"model", settings_.model, "", ""},
      {"language", "en", "", ""},
      {"response_format", "json", "", ""},
  };
  if (!prompt.empty()) items.push_back({"prompt", std::string(prompt), "", ""});
  auto res = client.Post(prefix_ + "/audio/transcriptions", items);
  if (!res) {
    throw UpstreamListenerError(502, "openai 502: the transcription service did not answer (" +
                                         httplib::to_string(res.error()) + ")");
  }
  // Only 429 keeps its number for the client. A 401 from the service becomes 502, while the text
  // still says "openai 401".
  if (res->status < 200 || res->status > 299) {
    throw UpstreamListenerError(
        res->status == 429 ? 429 : 502,
        "openai " + std::to_string(res->status) + ": " + upstream_message(res->body));
  }
  auto answer = nlohmann::json::parse(res->body, nullptr, false);
  if (!answer.is_object() || !answer.contains("text") || !answer["text"].is_string()) {
    throw UpstreamListenerError(502, "openai 502: the transcription had no text");
  }
  std::string text = answer["text"].get<std::string>();
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

}  // namespace tovalune::server::transcribe
