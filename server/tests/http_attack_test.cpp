// The server against clients that try to stop or freeze it: each case attacks a real server on
// a free loopback port and checks that status still answers within a second meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "coach/upstream_coach.h"
#include "common/json_limits.h"
#include "test_support.h"
#include "transcribe/wav.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonLimits, RefusesNestingPastTheLimitWhileParsing) {
  EXPECT_EQ(parse_outside_json(nested_arrays(kMaxJsonDepth)).size(), 1u);
  EXPECT_THROW(parse_outside_json(nested_arrays(kMaxJsonDepth + 1)), JsonTooDeep);
  EXPECT_THROW(parse_outside_json(nested_arrays(100'000)), JsonTooDeep);
  EXPECT_TRUE(parse_outside_json("{\"a\": [1, 2").is_discarded());
}

TEST(HttpAttack, DeeplyNestedBodiesAreRefusedAndTheServerStaysUp) {
  RunningServer server(shared_engines());
  for (const char* field : {"topic", "learner", "ignored"}) {
    std::string body = port_desk_body("London, please.").dump();
    body.pop_back();  // the closing brace
    body += ",\"" + std::string(field) + "x\":" + nested_arrays(60'000) + "}";
    // The deep value also goes where the coach copies it.
    std::string in_field = "{\"topicId\":\"t\",\"turns\":[{\"role\":\"you\",\"text\":\"hi\"}]," +
                           std::string("\"") + field + "\":{\"deep\":" + nested_arrays(60'000) +
                           "},\"topic\":{}}";
    for (const std::string& attack : {body, in_field}) {
      auto res = server.client().Post("/v1/coach/reply", attack, "application/json");
      ASSERT_TRUE(res) << field;
      EXPECT_EQ(res->status, 400) << field;
      EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find("nested deeper"),
                std::string::npos)
          << res->body;
      EXPECT_EQ(status_within(server.port(), 1s), 200);
    }
  }
}

TEST(HttpAttack, LongTicketNamesAreRefusedAndNamesAreMatchedAsWords) {
  RunningServer server(shared_engines());
  json body = port_desk_body("London, please.");
  body["topic"]["tickets"][0]["name"] = std::string(100'000, 'a');
  auto res = server.client().Post("/v1/coach/reply", body.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("topic.tickets[].name is too long"), std::string::npos) << res->body;
  EXPECT_EQ(status_within(server.port(), 1s), 200);

  // Characters a pattern would read as operators are plain text in a name.
  json odd = port_desk_body("A ticket to new (york)* please.");
  odd["topic"]["tickets"][0]["name"] = "New (York)*";
  res = server.client().Post("/v1/coach/reply", odd.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["ticket"], "w3") << res->body;

  json elsewhere = port_desk_body("A ticket to Yorkshire please.");
  elsewhere["topic"]["tickets"][0]["name"] = "York";
  res = server.client().Post("/v1/coach/reply", elsewhere.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_FALSE(json::parse(res->body).contains("ticket")) << res->body;
}

TEST(HttpAttack, SlowHeadsAreCutAtTheirDeadlineAndDoNotStopStatus) {
  Engines engines;
  http::ConnectionLimits limits;
  limits.head_deadline = 1500ms;
  RunningServer server(engines, "127.0.0.1", access::AccessPolicy(true, {}), {}, limits);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(slow.back()->send("GET /v1/status HTTP/1.1\r\n"));
  }
  auto start = std::chrono::steady_clock::now();
  // A header byte every 100 ms: never idle, never done.
  while (std::chrono::steady_clock::now() - start < 1200ms) {
    for (auto& c : slow) c->send("X");
    EXPECT_EQ(status_within(server.port(), 1s), 200);
    std::this_thread::sleep_for(100ms);
  }
  for (auto& c : slow) {
    c->send("X");
    EXPECT_TRUE(c->closed_within(1500ms));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST(HttpAttack, SlowHeadsWithoutATokenOffLoopbackDoNotStopStatus) {
  Engines engines;
  http::ConnectionLimits limits;
  limits.head_deadline = 1500ms;
  // Listens on every address; the test still talks to it over loopback only.
  RunningServer server(engines, "0.0.0.0", access::AccessPolicy(false, {}), {}, limits);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port(), "127.0.2." + std::to_string(i)));
    ASSERT_TRUE(slow.back()->send("POST /v1/coach/reply HTTP/1.1\r\nHost: t\r\n"));
  }
  for (int round = 0; round < 6; ++round) {
    for (auto& c : slow) c->send("X");
    EXPECT_EQ(status_within(server.port(), 1s), 401);  // answered, and refused
    std::this_thread::sleep_for(200ms);
  }
  for (auto& c : slow) EXPECT_TRUE(c->closed_within(1500ms));
}

TEST(HttpAttack, ABodyAfterOneHundredContinueIsRead) {
  RunningServer server(shared_engines());
  RawConnection c(server.port());
  std::string body = json{{"text", "Hello."}}.dump();
  c.send(
      "POST /v1/speech HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
      "Expect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  EXPECT_NE(c.receive(500ms).find("HTTP/1.1 100 Continue"), std::string::npos);
  c.send(body);
  EXPECT_NE(c.receive(2s).find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST(HttpAttack, OneClientCanNotTakeEveryConnection) {
  Engines engines;
  http::ConnectionLimits limits;
  limits.per_client_connections = 8;
  RunningServer server(engines, "127.0.0.1", access::AccessPolicy(true, {}), {}, limits);
  std::vector<std::unique_ptr<RawConnection>> mine;
  for (int i = 0; i < 8; ++i) {
    mine.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.3"));
    ASSERT_TRUE(mine.back()->send("GET /v1/status HTTP/1.1\r\nHost: t\r\n\r\n"));
    ASSERT_NE(mine.back()->receive(300ms).find("200 OK"), std::string::npos);
  }
  RawConnection ninth(server.port(), "127.0.0.3");
  ninth.send("GET /v1/status HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_TRUE(ninth.closed_within(1s));
  EXPECT_EQ(status_within(server.port(), 1s, "127.0.0.4"), 200);
  mine.pop_back();  // a closed connection frees its place
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(status_within(server.port(), 1s, "127.0.0.3"), 200);
}

TEST(HttpAttack, KeepAliveClientsAreServedTogetherAndEachConnectionEnds) {
  Engines engines;
  http::ConnectionLimits limits;
  limits.keep_alive_requests = 3;
  limits.idle_deadline = 800ms;
  RunningServer server(engines, "127.0.0.1", access::AccessPolicy(true, {}), {}, limits);
  const std::string request = "GET /v1/status HTTP/1.1\r\nHost: t\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> clients;
  for (int i = 0; i < 64; ++i) {
    // Spread over addresses: the per-client limit is not what this case is about.
    clients.push_back(
        std::make_unique<RawConnection>(server.port(), "127.0.1." + std::to_string(i + 1)));
    ASSERT_TRUE(clients.back()->send(request));
  }
  for (auto& c : clients) EXPECT_NE(c->receive(200ms).find("200 OK"), std::string::npos);
  EXPECT_EQ(status_within(server.port(), 1s), 200);

  // The third request on a connection is its last.
  RawConnection one(server.port());
  one.send(request + request);
  std::string first_two = one.receive(300ms);
  EXPECT_EQ(first_two.find("Connection: close"), std::string::npos) << first_two;
  one.send(request);
  std::string third = one.receive(1s);
  EXPECT_NE(third.find("Connection: close"), std::string::npos) << third;
  EXPECT_TRUE(one.closed_within(1s));

  // An idle keep-alive connection is closed after its idle time.
  RawConnection idle(server.port());
  idle.send(request);
  EXPECT_NE(idle.receive(300ms).find("200 OK"), std::string::npos);
  EXPECT_TRUE(idle.closed_within(2s));
}

TEST(HttpAttack, CompressedAndMultipartBodiesAreRefused) {
  RunningServer server(shared_engines());
  struct Case {
    const char* path;
    const char* type;
    const char* encoding;
    const char* says;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/v1/coach/reply", "application/json", "gzip", "compressed"},
           {"/v1/speech", "application/json", "br", "compressed"},
           {"/v1/transcriptions", "audio/wav", "deflate", "compressed"},
           {"/v1/transcriptions", "multipart/form-data; boundary=x", "", "unsupported media"},
           {"/v1/coach/help", "multipart/form-data; boundary=x", "", "application/json"}}) {
    httplib::Headers headers;
    if (*c.encoding != '\0') headers.emplace("Content-Encoding", c.encoding);
    std::string body =
        "--x\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc\r\n--x--\r\n";
    auto res = server.client().Post(c.path, headers, body, c.type);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 415) << c.path << " " << c.type;
    EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find(c.says), std::string::npos)
        << res->body;
  }
  EXPECT_EQ(status_within(server.port(), 1s), 200);
}

// Posts the bodies at once from threads; gives each answer's status and Retry-After.
std::vector<std::pair<int, std::string>> post_together(const RunningServer& server,
                                                       const std::string& path,
                                                       const std::vector<std::string>& bodies,
                                                       const std::string& type) {
  std::vector<std::future<std::pair<int, std::string>>> answers;
  for (const auto& body : bodies) {
    answers.push_back(std::async(std::launch::async, [&server, &path, &body, &type] {
      auto res = server.client().Post(path, body, type);
      if (!res) return std::pair<int, std::string>{0, ""};
      return std::pair{res->status, res->get_header_value("Retry-After")};
    }));
  }
  std::vector<std::pair<int, std::string>> out;
  for (auto& a : answers) out.push_back(a.get());
  return out;
}

size_t refused_busy(const std::vector<std::pair<int, std::string>>& answers) {
  size_t busy = 0;
  for (const auto& [status, retry] : answers) {
    if (status == 503) {
      ++busy;
      EXPECT_FALSE(retry.empty());
    } else {
      EXPECT_EQ(status, 200);
    }
  }
  return busy;
}

TEST(HttpAttack, QueuedTranscriptionsAreBoundedAndStatusAnswers) {
  Engines engines;
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  std::vector<std::unique_ptr<ListenerSlot>> one;
  one.push_back(std::make_unique<ListenerSlot>(
      ListenerSlot{std::make_shared<transcribe::Recognizer>(settings)}));
  engines.listeners = std::make_unique<WorkPool<ListenerSlot>>(std::move(one), 1);
  RunningServer server(engines);
  // Noise keeps the decoder busy for a while.
  std::vector<int16_t> noise(16000 * 20);
  uint32_t seed = 7;
  for (auto& s : noise) s = static_cast<int16_t>(((seed = seed * 1103515245 + 12345) >> 16) % 8000);
  std::vector<std::string> clips(6, transcribe::make_wav(noise));
  auto answers = std::async(std::launch::async, [&] {
    return post_together(server, "/v1/transcriptions", clips, "audio/wav");
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(status_within(server.port(), 1s), 200);
  EXPECT_GE(refused_busy(answers.get()), 3u);  // one decoding, one waiting
}

TEST(HttpAttack, CoachCallsToASlowServiceAreBoundedAndStatusAnswers) {
  httplib::Server slow;
  std::atomic<int> calls{0};
  slow.Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    ++calls;
    std::this_thread::sleep_for(1500ms);
    res.set_content(R"({"choices":[{"message":{"content":"{\"reply\":\"Hello!\"}"}}]})",
                    "application/json");
  });
  slow.new_task_queue = [] { return new httplib::ThreadPool(64); };
  int port = slow.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { slow.listen_after_bind(); });
  while (!slow.is_running()) std::this_thread::sleep_for(1ms);
  Engines engines;
  engines.coach = std::make_unique<coach::UpstreamCoach>(coach::UpstreamSettings{
      "http://127.0.0.1:" + std::to_string(port) + "/v1", "sk-test", "test-model", 10});
  {
    // The crowd comes from one address here; the per-client cap has its own case.
    http::ConnectionLimits limits;
    limits.per_client_connections = 256;
    RunningServer server(engines, "127.0.0.1", access::AccessPolicy(true, {}), {}, limits);
    size_t crowd = engine_workers() + kCoachQueue + 8;
    std::vector<std::string> bodies(crowd, port_desk_body("hello").dump());
    auto answers = std::async(std::launch::async, [&] {
      return post_together(server, "/v1/coach/reply", bodies, "application/json");
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(status_within(server.port(), 1s), 200);
    EXPECT_GE(refused_busy(answers.get()), 8u);
    EXPECT_LE(calls.load(), static_cast<int>(engine_workers() + kCoachQueue));
  }
  slow.stop();
  serving.join();
}

TEST(HttpAttack, CachedSpeechAnswersWhileTheSpeakersAreBusy) {
  Engines& engines = shared_engines();
  http::ConnectionLimits limits;
  limits.per_client_connections = 256;
  RunningServer server(engines, "127.0.0.1", access::AccessPolicy(true, {}), {}, limits);
  json line = {{"text", "Welcome back to the harbour."}, {"voice", "nova"}};
  auto first = server.client().Post("/v1/speech", line.dump(), "application/json");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);

  std::vector<std::string> cold;
  size_t crowd = engines.speakers->workers() + kSpeechQueue + 8;
  for (size_t i = 0; i < crowd; ++i) {
    std::string text = "Line " + std::to_string(i) + " " + std::to_string(getpid()) + ":";
    while (text.size() < 900) text += " the boat leaves the harbour at noon";
    cold.push_back(json{{"text", text}, {"voice", "onyx"}}.dump());
  }
  auto answers = std::async(std::launch::async, [&] {
    return post_together(server, "/v1/speech", cold, "application/json");
  });
  std::this_thread::sleep_for(300ms);
  auto start = std::chrono::steady_clock::now();
  auto cached = server.client().Post("/v1/speech", line.dump(), "application/json");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->get_header_value("X-Speech-Cache"), "hit");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(status_within(server.port(), 1s), 200);
  EXPECT_GE(refused_busy(answers.get()), 1u);
}

}  // namespace
}  // namespace tovalune::server::testing
