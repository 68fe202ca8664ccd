/*
 * Tests the upstream listener from end to end: a clip posted to a RunningServer goes on to a fake
 * transcription service on loopback, and both the forwarded request and the answer to the client
 * are checked. Tests script the fake's reply with answer() and read its latest request with
 * seen(); a mutex guards both, since the handler runs on another thread. The last test covers flag
 * parsing and URL checking without a server.
 */
#include "transcribe/upstream_listener.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "config.h"
#include "test_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// A stand-in for an OpenAI-compatible transcription service on a free loopback port.
class FakeTranscriptionService {
 public:
  FakeTranscriptionService() {
    server_.Post("/v1/audio/transcriptions",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(mutex_);
                   // Starting afresh for each request keeps a field of an earlier one from showing
                   // up, so a missing "prompt" really means none was sent this time.
                   seen_.clear();
                   for (const char* name : {"model", "language", "response_format", "prompt"}) {
                     if (req.has_file(name)) seen_[name] = req.get_file_value(name).content;
                   }
                   if (req.has_file("file")) {
                     const auto& file = req.get_file_value("file");
                     // Four bytes are enough to recognise the RIFF tag that opens a WAV file.
                     seen_["file"] = file.content.substr(0, 4);
                     seen_["file_type"] = file.content_type;
                   }
                   // Stored even when the header is absent, as an empty string, so after any call
                   // the record is not empty.
                   seen_["authorization"] = req.get_header_value("Authorization");
                   res.status = status_;
                   res.set_content(body_, "application/json");
                 });
    // Binding apart from listening makes the port known before the thread starts, so url() is
    // complete once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeTranscriptionService() {
    // Ends listen_after_bind(), without which join() would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // Returns a copy made under the lock, so a test can inspect it while the handler serves further
  // requests.
  std::map<std::string, std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_ = R"({"text": "a ticket to London please"})";
  std::map<std::string, std::string> seen_;
};

// Sets nothing but the upstream listener, so these tests do not load the shared engines. An empty
// key is allowed.
Engines upstream_listening(const std::string& url, const std::string& key) {
  Engines e;
  e.upstream_listener = std::make_unique<transcribe::UpstreamListener>(
      transcribe::UpstreamListenerSettings{url, key, "test-whisper", 10});
  return e;
}

// 16000 zero samples last one second at 16 kHz.
std::string second_of_silence() { return transcribe::make_wav(std::vector<int16_t>(16000, 0)); }

TEST(UpstreamListener, SendsTheClipAsAWavFileAndGivesTheText) {
  // Declared in order of dependence: on leaving the test the server stops first, then the engines
  // go, then the fake service.
  FakeTranscriptionService service;
  Engines engines = upstream_listening(service.url(), "sk-listen");
  RunningServer server(engines);
  EXPECT_EQ(json::parse(server.client().Get("/v1/status")->body)["listener"], true);
  auto res = server.client().Post("/v1/transcriptions", second_of_silence(), "audio/wav");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["text"], "a ticket to London please");
  auto seen = service.seen();
  EXPECT_EQ(seen["file"], "RIFF");
  EXPECT_EQ(seen["file_type"], "audio/wav");
  EXPECT_EQ(seen["model"], "test-whisper");
  EXPECT_EQ(seen["language"], "en");
  EXPECT_EQ(seen["authorization"], "Bearer sk-listen");
  EXPECT_EQ(seen.count("prompt"), 0u) << "a clip without a prompt sent one";
  // The prompt travels percent-encoded in the query, with %20 for a space and %2C for the comma,
  // and must reach the service decoded as a form field.
  auto prompted =
      server.client().Post("/v1/transcriptions?prompt=A%20ticket%20to%20London%2C%20please.",
                           second_of_silence(), "audio/wav");
  ASSERT_TRUE(prompted);
  EXPECT_EQ(prompted->status, 200) << prompted->body;
  EXPECT_EQ(service.seen()["prompt"], "A ticket to London, please.");
}

TEST(UpstreamListener, RefusesBadClipsBeforeTheServiceAndPassesItsFailuresOn) {
  FakeTranscriptionService service;
  Engines engines = upstream_listening(service.url(), "");
  RunningServer server(engines);
  auto not_wav = server.client().Post("/v1/transcriptions", "hello", "audio/wav");
  ASSERT_TRUE(not_wav);
  EXPECT_EQ(not_wav->status, 400);
  // An empty record proves the handler never ran, so the 400 came from the server itself.
  EXPECT_TRUE(service.seen().empty()) << "the service was called for a clip that is no WAV";

  // Empty text is a valid transcription and is passed on as it is, unlike the reply below that has
  // no text field at all.
  service.answer(200, R"({"text": ""})");
  auto quiet = server.client().Post("/v1/transcriptions", second_of_silence(), "audio/wav");
  EXPECT_EQ(json::parse(quiet->body)["text"], "");
  EXPECT_EQ(service.seen()["authorization"], "") << "no key, no authorisation";

  // Each row holds the service's status and body, then the status and error the client must get. A
  // 429 stays 429 and its message is quoted; a 500 with an unreadable body becomes 502 with a
  // stock sentence; a 200 without text is also a 502.
  const std::tuple<int, const char*, int, const char*> failures[] = {
      {429, R"({"error": {"message": "Rate limit reached"}})", 429,
       "openai 429: Rate limit reached"},
      {500, "oops", 502, "openai 500: the transcription service refused the clip"},
      {200, R"({"words": []})", 502, "openai 502: the transcription had no text"},
  };
  for (const auto& [status, body, answered, error] : failures) {
    service.answer(status, body);
    auto res = server.client().Post("/v1/transcriptions", second_of_silence(), "audio/wav");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, answered) << body;
    EXPECT_EQ(json::parse(res->body)["error"], error) << body;
  }

  // Nothing is expected to listen on port 1, so the connection itself fails, which the client must
  // see as 502.
  Engines gone = upstream_listening("http://127.0.0.1:1/v1", "");
  RunningServer unreachable(gone);
  auto down = unreachable.client().Post("/v1/transcriptions", second_of_silence(), "audio/wav");
  EXPECT_EQ(down->status, 502);
}

TEST(UpstreamListener, IsChosenByFlagsAndNeedsItsUrl) {
  // Finds no variable under any name, so the result depends on the flags alone and not on the
  // machine's environment.
  auto env = [](const char*) -> const char* { return nullptr; };
  Config c = parse_config({"--listener", "upstream", "--listener-url", "http://127.0.0.1:9/v1",
                           "--listener-model", "small", "--data", "/tmp/x"},
                          env);
  EXPECT_EQ(c.listener, "upstream");
  EXPECT_EQ(c.listener_url, "http://127.0.0.1:9/v1");
  EXPECT_EQ(c.listener_model, "small");
  EXPECT_THROW(parse_config({"--listener", "upstream", "--data", "/tmp/x"}, env),
               std::invalid_argument);
  // The constructor itself rejects a URL scheme it cannot use, before any clip is sent.
  EXPECT_THROW(transcribe::UpstreamListener({"ftp://host/v1", "", "m", 1}), std::invalid_argument);
}

}  // namespace
}  // namespace tovalune::server::testing
