/*
 * Serves status, speech, transcription and the three coach calls on top of the engines made at
 * start. A request is checked in full on the calling thread, so bad input is refused without
 * taking a place in a queue; the slow part then goes to the engine's pool as a task that holds a
 * copy of the Reply and shared or copied input. Either the task answers or, when try_submit
 * returns false, the handler does, so a request gets one reply. The tasks keep plain pointers to
 * the engines, which must therefore outlive the pools.
 */
#include "http/api_routes.h"

#include <httplib.h>

#include <iostream>
#include <variant>

#include "coach/coach_body.h"
#include "common/json_limits.h"
#include "common/text.h"
#include "speech/voices.h"

namespace tovalune::server::http {

using nlohmann::json;

namespace {

// Engine text may hold bytes that are not UTF-8; the replace handler writes U+FFFD for them where
// the default one would throw.
Response json_answer(const json& value) {
  return Response::content(200, value.dump(-1, ' ', false, json::error_handler_t::replace),
                           "application/json");
}

// A JSON request body as an object, or the answer that refuses it.
std::variant<json, Response> json_body(const Request& req, const std::string& area) {
  // The checks run from cheap to costly: type, then size, and only then the parse.
  if (req.media_type() != "application/json") {
    return Response::error(415, area + ": send the body as application/json");
  }
  if (req.body.size() > kMaxJsonBytes) {
    return Response::error(
        413, area + ": the body is larger than " + std::to_string(kMaxJsonBytes) + " bytes");
  }
  json body;
  try {
    body = parse_outside_json(req.body);
  } catch (const JsonTooDeep& e) {
    return Response::error(400, area + ": the body is " + e.what());
  }
  // Arrays, strings and numbers are valid JSON but are refused here, so the callers can look up
  // members without testing the type first.
  if (body.is_discarded() || !body.is_object()) {
    return Response::error(400, area + ": the body is not a JSON object");
  }
  return body;
}

// A text member of a request, or "" when absent; throws when it is not a text.
std::string optional_text(const json& body, const char* name, size_t max_chars) {
  // A JSON null counts as absent, so a client may send "style": null to get the default.
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string())
    throw std::invalid_argument(std::string("speech: ") + name + " must be a text");
  std::string value = it->get<std::string>();
  // Validity comes first, so characters are only counted in text that really is UTF-8.
  if (!is_valid_utf8(value) || utf8_length(value) > max_chars) {
    throw std::invalid_argument(std::string("speech: ") + name + " is too long or not UTF-8");
  }
  return value;
}

bool is_wav_type(const std::string& type) {
  return type == "audio/wav" || type == "audio/x-wav" || type == "audio/wave" ||
         type == "audio/vnd.wave";
}

// The position in this list is cast to coach::CoachCall in coach_call, so the order must follow
// that enum's values: "/v1/coach/help" is call 1. A path added here also needs the loop bound in
// handle raised.
constexpr const char* kCoachPaths[] = {"/v1/coach/reply", "/v1/coach/help", "/v1/coach/report"};

}  // namespace

// Each of these pools exists exactly when its engine does. The handlers test the engine and then
// use the pool without a test of its own. The workers carry no engine, because they all share the
// one coach or upstream listener.
ApiRoutes::ApiRoutes(Engines& engines) : engines_(engines) {
  if (engines_.coach) {
    coach_calls_ = std::make_unique<WorkPool<NoEngine>>(no_engines(engine_workers()), kCoachQueue,
                                                        kEngineNiceness);
  }
  if (engines_.upstream_listener) {
    upstream_calls_ = std::make_unique<WorkPool<NoEngine>>(no_engines(engine_workers()),
                                                           kTranscriptionQueue, kEngineNiceness);
  }
}

size_t ApiRoutes::body_limit(const Request& head) const {
  if (head.path == "/v1/transcriptions") return kMaxClipBytes;
  if (head.path == "/v1/status") return 0;
  // Unknown paths get the JSON limit too; handle answers them with 404.
  return kMaxJsonBytes;
}

void ApiRoutes::handle(Request request, Reply reply) {
  // Refers into request, so it must not be read after the request is moved into transcription;
  // that branch returns at once.
  const std::string& path = request.path;
  auto wrong_method = [&] { reply(Response::error(405, "method not allowed")); };
  if (path == "/v1/status") {
    return request.method == "GET" ? status(reply) : wrong_method();
  }
  if (path == "/v1/speech") {
    return request.method == "POST" ? speech(request, reply) : wrong_method();
  }
  if (path == "/v1/transcriptions") {
    return request.method == "POST" ? transcription(std::move(request), reply) : wrong_method();
  }
  for (int call = 0; call < 3; ++call) {
    if (path == kCoachPaths[call]) {
      return request.method == "POST" ? coach_call(request, reply, call) : wrong_method();
    }
  }
  reply(Response::error(404, "not found"));
}

void ApiRoutes::status(const Reply& reply) const {
  // Speaker and listener are reported by whether they exist, the coach by its trial at start. A
  // coach whose service was down then stays false here, though its calls are still passed on and
  // may succeed.
  json status = {
      {"speaker", engines_.speakers != nullptr},
      {"listener", engines_.listeners != nullptr || engines_.upstream_listener != nullptr},
      {"coach", engines_.coach_ok}};
  if (!engines_.voices.empty()) status["voices"] = engines_.voices;
  reply(json_answer(status));
}

void ApiRoutes::speech(const Request& req, const Reply& reply) {
  auto parsed = json_body(req, "speech");
  if (auto* refused = std::get_if<Response>(&parsed)) return reply(std::move(*refused));
  const json& body = std::get<json>(parsed);
  std::string text, voice, style;
  speech::VoiceParams params;
  try {
    // Tested here because optional_text takes a missing member as "". That way an absent text is
    // told it must be a text, while one of blanks only is told it is empty.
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
    // The defaults are filled in before the cache key is made, so a request without a voice and
    // one that names the default voice share the same cached audio.
    if (voice.empty()) voice = speech::kDefaultVoice;
    if (style.empty()) style = speech::style::kTutor;
    params = speech::voice_params(voice, style);
  } catch (const std::invalid_argument& e) {
    return reply(Response::error(400, e.what()));
  }
  // Comes after the checks, so a malformed request gets its 400 even on a server without a
  // speaker.
  if (!engines_.speakers)
    return reply(Response::error(503, "speech: the speaker is off on this server"));
  // The voices tag is part of the key, so audio stored under another tag is not taken for this
  // one.
  std::string key = speech::SpeechCache::key_of(engines_.voices, params, text);
  // A hit is answered right here, without a worker, and so works even while every speaker is busy
  // and the queue is full.
  if (auto cached = engines_.speech_cache->get(key)) {
    Response r = Response::content(200, std::move(*cached), "audio/mpeg");
    r.set_header("X-Speech-Cache", "hit");
    return reply(std::move(r));
  }
  // The task takes this pointer and copies of the rest, since the request is gone by the time it
  // runs.
  auto* cache = engines_.speech_cache.get();
  bool queued = engines_.speakers->try_submit(
      [cache, key, text, params, reply](speech::SpeakerProcess& speaker) {
        // Another request for the same line may have filled the cache meanwhile.
        if (auto cached = cache->get(key)) {
          Response r = Response::content(200, std::move(*cached), "audio/mpeg");
          r.set_header("X-Speech-Cache", "hit");
          return reply(std::move(r));
        }
        std::string audio;
        // The exception's text goes to the log only; the client gets a fixed sentence.
        try {
          audio = speaker.mp3(text, params);
        } catch (const std::exception& e) {
          std::cerr << "tovalune-server: " << e.what() << "\n";
          return reply(Response::error(500, std::string("speech: ") + "the speaker failed"));
        }
        // A failed write to the cache is logged and the audio still goes out; the next request for
        // the line just has to speak it again. The write must come before the move into the
        // response, which empties audio.
        try {
          cache->put(key, audio);
        } catch (const std::exception& e) {
          std::cerr << "tovalune-server: " << e.what() << "\n";
        }
        Response r = Response::content(200, std::move(audio), "audio/mpeg");
        r.set_header("X-Speech-Cache", "miss");
        reply(std::move(r));
      });
  if (!queued) reply(Response::busy("speech: the speaker is busy; try again shortly"));
}

namespace {

// One decoded parameter of a query ("" when absent), by cpp-httplib's query parser.
std::string query_value(const std::string& query, const std::string& name) {
  // The parser also undoes the URL encoding: for "prompt=Good%20day" the value is "Good day".
  httplib::Params params;
  httplib::detail::parse_query_text(query, params);
  auto found = params.find(name);
  return found == params.end() ? "" : found->second;
}

}  // namespace

void ApiRoutes::transcription(Request req, const Reply& reply) {
  std::string type = req.media_type();
  if (!is_wav_type(type)) {
    return reply(Response::error(415, "transcription: unsupported media type \"" + type +
                                          "\"; send 16 kHz mono 16-bit audio/wav"));
  }
  if (req.body.size() > kMaxClipBytes) {
    return reply(Response::error(
        413, "transcription: the clip is larger than " + std::to_string(kMaxClipBytes) + " bytes"));
  }
  // Shared, so that copying the task does not copy the samples.
  auto clip = std::make_shared<transcribe::Clip>();
  try {
    *clip = transcribe::parse_wav(req.body);
  } catch (const transcribe::WavError& e) {
    return reply(Response::error(400, e.what()));
  }
  // Measured on the parsed samples, apart from the byte limit above: a file may be small enough
  // and still run too long.
  if (clip->seconds() > kMaxClipSeconds) {
    return reply(Response::error(413, "transcription: the clip is longer than 32 seconds"));
  }
  // The sentence the learner was asked to say, as the query's `prompt`.
  std::string prompt = query_value(req.query, "prompt");
  if (!is_valid_utf8(prompt) || utf8_length(prompt) > kMaxPromptChars) {
    return reply(Response::error(400, "transcription: prompt is longer than " +
                                          std::to_string(kMaxPromptChars) +
                                          " characters or not UTF-8"));
  }
  // The setting names a single listener, so at most one of the two branches below has an engine
  // behind it.
  if (engines_.upstream_listener) {
    const transcribe::UpstreamListener* listener = engines_.upstream_listener.get();
    bool queued = upstream_calls_->try_submit([listener, clip, prompt, reply](NoEngine&) {
      try {
        reply(json_answer(json{{"text", listener->transcribe(*clip, prompt)}}));
      } catch (const transcribe::UpstreamListenerError& e) {
        // The upstream error brings its own status and message, and both reach the client; any
        // other exception is logged and answered with a fixed 500. This handler must stay ahead of
        // the general one, or the status would be lost.
        reply(Response::error(e.status(), e.what()));
      } catch (const std::exception& e) {
        std::cerr << "tovalune-server: transcription: " << e.what() << "\n";
        reply(Response::error(500, "transcription: the listener failed"));
      }
    });
    if (!queued) reply(Response::busy("transcription: the listener is busy; try again shortly"));
    return;
  }
  if (!engines_.listeners) {
    return reply(Response::error(503, "transcription: the listener is off on this server"));
  }
  // The worker's slot is passed in, so the task needs no pointer to the engines; the slot's shared
  // hold keeps the recogniser alive.
  bool queued = engines_.listeners->try_submit([clip, prompt, reply](ListenerSlot& slot) {
    try {
      reply(json_answer(json{{"text", slot.recognizer->transcribe(*clip, prompt)}}));
    } catch (const std::exception& e) {
      std::cerr << "tovalune-server: transcription: " << e.what() << "\n";
      reply(Response::error(500, "transcription: the listener failed"));
    }
  });
  if (!queued) reply(Response::busy("transcription: the listener is busy; try again shortly"));
}

void ApiRoutes::coach_call(const Request& req, const Reply& reply, int call_index) {
  // Only 0, 1 and 2 arrive here, as the index comes from the loop over the coach paths in handle.
  auto call = static_cast<coach::CoachCall>(call_index);
  auto parsed = json_body(req, "coach");
  if (auto* refused = std::get_if<Response>(&parsed)) return reply(std::move(*refused));
  // The parsed body is shared with the task because req is only a reference and may be gone when a
  // worker gets to it.
  auto body = std::make_shared<coach::CoachBody>();
  try {
    *body = coach::parse_coach_body(std::get<json>(parsed), call);
  } catch (const std::invalid_argument& e) {
    return reply(Response::error(400, e.what()));
  }
  if (!engines_.coach) return reply(Response::error(503, "coach: the coach is off on this server"));
  coach::Coach* coach = engines_.coach.get();
  bool queued = coach_calls_->try_submit([coach, body, call, reply](NoEngine&) {
    try {
      // Whatever is neither reply nor help is taken as report, so a further kind of call would
      // need a branch of its own here.
      json answer = call == coach::CoachCall::reply  ? coach->reply(*body)
                    : call == coach::CoachCall::help ? coach->help(*body)
                                                     : coach->report(*body);
      reply(json_answer(answer));
    } catch (const coach::CoachError& e) {
      std::cerr << "tovalune-server: coach: " << e.what() << "\n";
      // A coach error passes its status and text on to the client, while other exceptions show
      // there only as "internal error".
      Response r = Response::error(e.status(), e.what());
      reply(std::move(r));
    } catch (const std::exception& e) {
      std::cerr << "tovalune-server: coach: " << e.what() << "\n";
      reply(Response::error(500, "internal error"));
    }
  });
  if (!queued) reply(Response::busy("coach: the coach is busy; try again shortly"));
}

}  // namespace tovalune::server::http
