/*
 * Checks the status and speech endpoints over HTTP, with working engines and with none. Speech
 * requests are copies of one valid body with a field changed, so a different outcome can be put
 * down to that field. The cache test depends on its order: the first request must miss, and the
 * later ones are compared with the bytes it returned. It also runs the lame program to show that
 * the audio can be decoded.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "test_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

const json kSentence = {
    {"text", "Good morning! Where would you like to go   today?"},
    {"voice", "nova"},
    {"style", "Speak clearly and at a natural pace, as a friendly English tutor."},
    {"land", "w2"}};

TEST(HttpStatus, ReportsTheEnginesThatWork) {
  RunningServer server(shared_engines());
  auto res = server.client().Get("/v1/status");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  json status = json::parse(res->body);
  EXPECT_EQ(status["speaker"], true);
  EXPECT_EQ(status["listener"], true);
  EXPECT_EQ(status["coach"], true);
  EXPECT_EQ(status["voices"].get<std::string>().rfind("espeak-ng-", 0), 0u);

  Engines none;  // every engine off
  RunningServer bare(none);
  json off = json::parse(bare.client().Get("/v1/status")->body);
  // The whole object is compared, so without a speaker the voices field must be gone as well.
  EXPECT_EQ(off, (json{{"speaker", false}, {"listener", false}, {"coach", false}}));
  auto speech = bare.client().Post("/v1/speech", kSentence.dump(), "application/json");
  EXPECT_EQ(speech->status, 503);
  EXPECT_NE(json::parse(speech->body)["error"].get<std::string>().find("speaker is off"),
            std::string::npos);
}

TEST(HttpSpeech, AnswersPlayableMp3AndServesRepeatsFromTheCache) {
  RunningServer server(shared_engines());
  json request = kSentence;
  // A random number keeps the sentence new. With a fixed text an earlier use could already be in
  // the cache, and the first answer would not be a miss.
  request["text"] = "This sentence is only said by the cache test, number " +
                    std::to_string(std::random_device{}());
  auto first = server.client().Post("/v1/speech", request.dump(), "application/json");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(first->get_header_value("Content-Type"), "audio/mpeg");
  EXPECT_EQ(first->get_header_value("X-Speech-Cache"), "miss");
  const std::string& mp3 = first->body;
  ASSERT_GT(mp3.size(), 1000u);
  // An MP3 frame starts with eleven set bits, then two for the version and two for the layer,
  // where 01 means Layer III. For a second byte of 0xF3, the mask 0xE0 gives 0xE0, and shifting
  // right by one and keeping two bits gives 1.
  auto b0 = static_cast<unsigned char>(mp3[0]), b1 = static_cast<unsigned char>(mp3[1]);
  EXPECT_EQ(b0, 0xFF);
  EXPECT_EQ(b1 & 0xE0, 0xE0) << "no frame sync";
  EXPECT_EQ((b1 >> 1) & 3, 1) << "not Layer III";

  // The file is written in a block of its own so that it is closed before lame reads it. The
  // decoded size to beat is a 44-byte header plus 22050 samples of two bytes, 44144 bytes in
  // total.
  TempDir dir;
  { std::ofstream(dir.path / "a.mp3", std::ios::binary) << mp3; }
  ASSERT_EQ(run_command("lame --quiet --decode '" + (dir.path / "a.mp3").string() + "' '" +
                        (dir.path / "a.wav").string() + "'"),
            0);
  // More than a second of decoded 16-bit audio at 22.05 kHz.
  EXPECT_GT(std::filesystem::file_size(dir.path / "a.wav"), 44u + 22050u * 2u);

  // The same request, differently spaced, is the same utterance.
  request["text"] = "  " + request["text"].get<std::string>() + " ";
  auto second = server.client().Post("/v1/speech", request.dump(), "application/json");
  ASSERT_EQ(second->status, 200);
  EXPECT_EQ(second->get_header_value("X-Speech-Cache"), "hit");
  EXPECT_EQ(second->body, mp3);

  // The length limit is on the text as said: blanks around it do not count.
  request["text"] = std::string(1000, ' ') + request["text"].get<std::string>() + " ";
  auto padded = server.client().Post("/v1/speech", request.dump(), "application/json");
  ASSERT_EQ(padded->status, 200) << padded->body;
  EXPECT_EQ(padded->body, mp3);

  // The words are unchanged, so a miss here shows that the voice is part of what the cache looks
  // up.
  request["voice"] = "onyx";
  auto other = server.client().Post("/v1/speech", request.dump(), "application/json");
  EXPECT_EQ(other->get_header_value("X-Speech-Cache"), "miss");
  EXPECT_NE(other->body, mp3);
}

TEST(HttpSpeech, RefusesBadRequestsWithAClearError) {
  RunningServer server(shared_engines());
  // Changes one field of a copy and leaves the shared sentence as it was.
  auto with = [](const char* field, json value) {
    json b = kSentence;
    b[field] = value;
    return b.dump();
  };
  json no_text = kSentence;
  no_text.erase("text");
  // Each row gives a name, the body, its media type, the expected status and a piece of the error.
  // The plain text row has a valid body, so its type alone is refused. In the last row the byte C3
  // opens a two-byte character that the closing quote cuts off.
  const RefusedRequest cases[] = {
      {"not JSON", "text=hello", "application/json", 400, "not a JSON object"},
      {"plain text", kSentence.dump(), "text/plain", 415, "application/json"},
      {"no text", no_text.dump(), "application/json", 400, "text must be a text"},
      {"blank text", with("text", "   "), "application/json", 400, "text is empty"},
      {"long text", with("text", std::string(1001, 'a')), "application/json", 400, "too long"},
      {"unknown voice", with("voice", "robot"), "application/json", 400, "unknown voice"},
      {"voice a number", with("voice", 3), "application/json", 400, "voice must be a text"},
      {"bad UTF-8", "{\"text\": \"caf\xc3\"}", "application/json", 400, "not a JSON object"},
  };
  expect_refused(server, "/v1/speech", cases);
  // An unknown path answers with a JSON error too, not with an empty or HTML page.
  auto missing = server.client().Get("/v1/nothing");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json::parse(missing->body)["error"], "not found");
}

}  // namespace
}  // namespace tovalune::server::testing
