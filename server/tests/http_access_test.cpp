#include <gtest/gtest.h>

#include "common/digest.h"
#include "test_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

TEST(HttpAccess, AnOpenAddressNeedsAKnownToken) {
  Engines engines;
  // Listens on every address; the test still talks to it over loopback only.
  RunningServer server(engines, "0.0.0.0", access::AccessPolicy(false, {sha256_hex("good-token")}));
  auto client = server.client();
  auto anonymous = client.Get("/v1/status");
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_EQ(json::parse(anonymous->body)["error"], "unauthorized");
  EXPECT_EQ(client.Get("/v1/status", {{"Authorization", "Bearer bad-token"}})->status, 401);
  EXPECT_EQ(
      client.Post("/v1/speech", {{"Authorization", "Bearer bad-token"}}, "{}", "application/json")
          ->status,
      401);
  EXPECT_EQ(client.Get("/v1/status", {{"Authorization", "Bearer good-token"}})->status, 200);
}

TEST(HttpAccess, LoopbackNeedsNoTokenAndBrowsersGetCorsForTheAppOnly) {
  Engines engines;
  RunningServer server(engines);
  auto client = server.client();
  EXPECT_EQ(client.Get("/v1/status")->status, 200);
  EXPECT_EQ(
      client.Get("/v1/status", {{"Authorization", "Bearer from-the-account-platform"}})->status,
      200);

  auto preflight = client.Options(
      "/v1/speech", {{"Origin", "tovalune://app"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "tovalune://app");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
            std::string::npos);
  auto page = client.Get("/v1/status", {{"Origin", "http://localhost:5173"}});
  EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "http://localhost:5173");

  auto site =
      client.Post("/v1/coach/reply", {{"Origin", "https://evil.example"}}, "{}", "text/plain");
  EXPECT_EQ(site->status, 403);
  EXPECT_FALSE(site->has_header("Access-Control-Allow-Origin"));
}

TEST(HttpAccess, OversizedBodiesAreRefused) {
  Engines engines;
  RunningServer server(engines);
  auto res = server.client().Post("/v1/coach/reply", std::string(http::kMaxJsonBytes + 1, ' '),
                                  "application/json");
  EXPECT_EQ(res->status, 413);
  EXPECT_NE(json::parse(res->body)["error"].get<std::string>().find("larger than"),
            std::string::npos);
  auto huge =
      server.client().Post("/v1/transcriptions", std::string(4 * 1024 * 1024, 'x'), "audio/wav");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
}

}  // namespace
}  // namespace tovalune::server::testing
