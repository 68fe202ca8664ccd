#include "http/app_server.h"

#include <httplib.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "coach/coach_body.h"
#include "common/text.h"
#include "speech/voices.h"

namespace tovalune::server::http {

using nlohmann::json;

namespace {

void fail(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(json{{"error", text}}.dump(), "application/json");
}

std::string media_type(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  return to_lower(collapse_whitespace(type.substr(0, type.find(';'))));
}

// Parses a JSON request body, or answers the error and gives null.
json json_body(const httplib::Request& req, httplib::Response& res, const std::string& area) {
  if (media_type(req) != "application/json") {
    fail(res, 415, area + ": send the body as application/json");
    return nullptr;
  }
  if (req.body.size() > kMaxJsonBytes) {
    fail(res, 413, area + ": the body is larger than " + std::to_string(kMaxJsonBytes) + " bytes");
    return nullptr;
  }
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    fail(res, 400, area + ": the body is not a JSON object");
    return nullptr;
  }
  return body;
}

// A text member of a request, or "" when absent; throws when it is not a text.
std::string optional_text(const json& body, const char* name, size_t max_chars) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string())
    throw std::invalid_argument(std::string("speech: ") + name + " must be a text");
  std::string value = it->get<std::string>();
  if (!is_valid_utf8(value) || utf8_length(value) > max_chars) {
    throw std::invalid_argument(std::string("speech: ") + name + " is too long or not UTF-8");
  }
  return value;
}

bool is_wav_type(const std::string& type) {
  return type == "audio/wav" || type == "audio/x-wav" || type == "audio/wave" ||
         type == "audio/vnd.wave";
}

}  // namespace

struct AppServer::Impl {
  Engines& engines;
  access::AccessPolicy policy;
  std::vector<std::string> origins;
  httplib::Server server;
  std::mutex synth_mutex;  // one synthesis at a time, so one request fills the cache for all

  Impl(Engines& e, access::AccessPolicy p, std::vector<std::string> o)
      : engines(e), policy(std::move(p)), origins(std::move(o)) {
    server.set_payload_max_length(kMaxClipBytes + 64 * 1024);
    server.set_keep_alive_max_count(1000);  // the app and the load tests reuse connections
    server.set_tcp_nodelay(true);           // small answers would otherwise wait for delayed ACKs
    server.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return gate(req, res); });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      fail(res, res.status,
           res.status == 404   ? "not found"
           : res.status == 413 ? "the request is too large"
           : res.status == 405 ? "method not allowed"
                               : "the request failed (" + std::to_string(res.status) + ")");
    });
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
          std::string what = "unknown";
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          std::cerr << "tovalune-server: " << req.method << " " << req.path << ": " << what << "\n";
          fail(res, 500, "internal error");
        });
    server.Get("/v1/status", [this](const httplib::Request&, httplib::Response& res) {
      json status = {{"speaker", engines.synthesizer != nullptr},
                     {"listener", engines.recognizer != nullptr},
                     {"coach", engines.coach_ok}};
      if (!engines.voices.empty()) status["voices"] = engines.voices;
      res.set_content(status.dump(), "application/json");
    });
    server.Post("/v1/speech",
                [this](const httplib::Request& req, httplib::Response& res) { speech(req, res); });
    server.Post("/v1/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
      transcription(req, res);
    });
    for (auto [path, call] : {std::pair{"/v1/coach/reply", coach::CoachCall::reply},
                              std::pair{"/v1/coach/help", coach::CoachCall::help},
                              std::pair{"/v1/coach/report", coach::CoachCall::report}}) {
      server.Post(path, [this, call](const httplib::Request& req, httplib::Response& res) {
        coach_call(req, res, call);
      });
    }
  }

  // CORS for the app's pages, then access; runs before every route.
  httplib::Server::HandlerResponse gate(const httplib::Request& req, httplib::Response& res) {
    std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) {
      if (!access::origin_allowed(origin, origins)) {
        fail(res, 403, "forbidden origin");
        return httplib::Server::HandlerResponse::Handled;
      }
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!policy.allows(req.get_header_value("Authorization"))) {
      fail(res, 401, "unauthorized");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void speech(const httplib::Request& req, httplib::Response& res) {
    json body = json_body(req, res, "speech");
    if (body.is_null()) return;
    std::string text, voice, style;
    speech::VoiceParams params;
    try {
      auto it = body.find("text");
      if (it == body.end() || !it->is_string())
        throw std::invalid_argument("speech: text must be a text");
      // The limit counts the text as it is said, after its blanks are collapsed.
      text = collapse_whitespace(optional_text(body, "text", kMaxJsonBytes));
      if (text.empty()) throw std::invalid_argument("speech: text is empty");
      if (utf8_length(text) > kMaxSpeechChars) {
        throw std::invalid_argument("speech: text is too long (more than " +
                                    std::to_string(kMaxSpeechChars) + " characters)");
      }
      voice = optional_text(body, "voice", 32);
      style = optional_text(body, "style", 500);
      optional_text(body, "land", 32);  // accepted and checked; the voice does not depend on it
      if (voice.empty()) voice = speech::kDefaultVoice;
      if (style.empty()) style = speech::style::kTutor;
      params = speech::voice_params(voice, style);
    } catch (const std::invalid_argument& e) {
      fail(res, 400, e.what());
      return;
    }
    if (engines.synthesizer == nullptr) {
      fail(res, 503, "speech: the speaker is off on this server");
      return;
    }
    std::string key = speech::SpeechCache::key_of(engines.voices, voice, style, text);
    auto cached = engines.speech_cache->get(key);
    if (!cached) {
      std::lock_guard lock(synth_mutex);
      cached = engines.speech_cache->get(key);  // another request may have made it meanwhile
      if (!cached) {
        cached = engines.synthesizer->mp3(text, params);
        try {
          engines.speech_cache->put(key, *cached);
        } catch (const std::exception& e) {
          std::cerr << "tovalune-server: " << e.what() << "\n";
        }
        res.set_header("X-Speech-Cache", "miss");
      }
    }
    if (!res.has_header("X-Speech-Cache")) res.set_header("X-Speech-Cache", "hit");
    res.set_content(*cached, "audio/mpeg");
  }

  void transcription(const httplib::Request& req, httplib::Response& res) {
    std::string type = media_type(req);
    if (!is_wav_type(type)) {
      fail(res, 415,
           "transcription: unsupported media type \"" + type +
               "\"; send 16 kHz mono 16-bit audio/wav");
      return;
    }
    if (req.body.size() > kMaxClipBytes) {
      fail(res, 413,
           "transcription: the clip is larger than " + std::to_string(kMaxClipBytes) + " bytes");
      return;
    }
    transcribe::Clip clip;
    try {
      clip = transcribe::parse_wav(req.body);
    } catch (const transcribe::WavError& e) {
      fail(res, 400, e.what());
      return;
    }
    if (clip.seconds() > kMaxClipSeconds) {
      fail(res, 413, "transcription: the clip is longer than 32 seconds");
      return;
    }
    // The sentence the learner was asked to say, as the query's `prompt`.
    std::string prompt = req.get_param_value("prompt");
    if (!is_valid_utf8(prompt) || utf8_length(prompt) > kMaxPromptChars) {
      fail(res, 400,
           "transcription: prompt is longer than " + std::to_string(kMaxPromptChars) +
               " characters or not UTF-8");
      return;
    }
    if (!engines.recognizer) {
      fail(res, 503, "transcription: the listener is off on this server");
      return;
    }
    res.set_content(json{{"text", engines.recognizer->transcribe(clip, prompt)}}.dump(),
                    "application/json");
  }

  void coach_call(const httplib::Request& req, httplib::Response& res, coach::CoachCall call) {
    json raw = json_body(req, res, "coach");
    if (raw.is_null()) return;
    coach::CoachBody body;
    try {
      body = coach::parse_coach_body(raw, call);
    } catch (const std::invalid_argument& e) {
      fail(res, 400, e.what());
      return;
    }
    if (!engines.coach) {
      fail(res, 503, "coach: the coach is off on this server");
      return;
    }
    try {
      json answer = call == coach::CoachCall::reply  ? engines.coach->reply(body)
                    : call == coach::CoachCall::help ? engines.coach->help(body)
                                                     : engines.coach->report(body);
      res.set_content(answer.dump(), "application/json");
    } catch (const coach::CoachError& e) {
      std::cerr << "tovalune-server: coach: " << e.what() << "\n";
      fail(res, e.status(), e.what());
    }
  }
};

AppServer::AppServer(Engines& engines, access::AccessPolicy policy,
                     std::vector<std::string> origins)
    : impl_(std::make_unique<Impl>(engines, std::move(policy), std::move(origins))) {}

AppServer::~AppServer() { stop(); }

int AppServer::bind(const std::string& host, int port) {
  int bound = port == 0 ? impl_->server.bind_to_any_port(host) : port;
  if (port != 0 && !impl_->server.bind_to_port(host, port)) bound = -1;
  if (bound < 0)
    throw std::runtime_error("could not listen on " + host + ":" + std::to_string(port));
  return bound;
}

void AppServer::run() { impl_->server.listen_after_bind(); }

void AppServer::wait_until_running() const {
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AppServer::stop() {
  if (impl_) impl_->server.stop();
}

}  // namespace tovalune::server::http
