// The platform through the real server on loopback, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <functional>

#include "accounts_support.h"

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// A verifier and its S256 challenge, as `openssl dgst -sha256 -binary | basenc --base64url` gives
// it.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWjWXGIAm";
// The exchange hashes the verifier and compares it with this challenge, which was sent when the
// sign-in began. The two constants must therefore change together, or every exchange that expects
// 200 fails.
const std::string kChallenge = "xJr2XTBNrOMJssi-dttZI-z5mmdGO7_fX9LhknErTLY";
// Nothing has to listen here, because the tests read the redirect and do not follow it. The same
// string must go to the sign-in page and to the exchange.
const std::string kRedirect = "http://127.0.0.1:47823/auth";
const std::string kPassword = "violet harbor lantern";

// Each test gets its own server and one registered instance, on the engine named by the parameter.
// The usual path is code_for, which submits the sign-in page and takes the code from the redirect,
// then exchange, which turns the code into tokens, then me_status or api, which use them. The
// server is declared after the folder and the clock, so it is destroyed before them.
class AccountFlow : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    auto db = open_store(GetParam(), dir, &why);
    // A skip in SetUp also keeps the test body from running, so no test meets an empty server
    // pointer. A run without PostgreSQL is reported as skipped, not as passed.
    if (!db) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
    server = std::make_unique<PlatformServer>(std::move(db), dir, clock, loopback_only);
    app = server->platform().create_instance();
    site = "/s/" + app.id;
  }

  std::string sign_in_query(const std::string& redirect = kRedirect,
                            const std::string& method = "S256") const {
    // The parameters are encoded here because the redirect URI has its own colon and slashes.
    httplib::Params p{{"redirect_uri", redirect},
                      {"code_challenge", kChallenge},
                      {"code_challenge_method", method}};
    return site + "/sign-in?" + httplib::detail::params_to_query_str(p);
  }

  // Opens the sign-in page and submits it; gives the answer to the submission.
  httplib::Result submit(Browser& b, const std::string& action, const std::string& email,
                         const std::string& password = kPassword) {
    // The page has to be fetched first with the same browser: its form holds the CSRF token, and
    // the browser keeps the cookies. A post without the token gets 403, as a test below shows.
    auto page = b.get(sign_in_query());
    EXPECT_EQ(page->status, 200);
    return b.post_form(site + "/sign-in", {{"csrf", hidden_value(page->body, "csrf")},
                                           {"redirect_uri", kRedirect},
                                           {"code_challenge", kChallenge},
                                           {"code_challenge_method", "S256"},
                                           {"action", action},
                                           {"email", email},
                                           {"password", password},
                                           {"name", "Ana"}});
  }

  // Signs up (or in) and gives the code of the redirect back to the app.
  std::string code_for(const std::string& email, const std::string& action = "sign_up") {
    // A new browser has no site cookie, so each call goes through the password form and starts a
    // session of its own.
    Browser b{*server, {}};
    auto res = submit(b, action, email);
    EXPECT_EQ(res->status, 303) << res->body;
    std::string location = res->get_header_value("Location");
    EXPECT_TRUE(location.starts_with(kRedirect + "?code=")) << location;
    return query_value(location, "code");
  }

  httplib::Result api(const std::string& method, const std::string& path, const json& body,
                      httplib::Headers headers = {}, const accounts::NewInstance* as = nullptr) {
    // Without `as` the call goes to the fixture's own instance. Passing another one changes both
    // the path and the key, so a test can bring one instance's code or token to a second instance.
    const auto& inst = as ? *as : app;
    headers.emplace("X-Zarvo-Publishable-Key", inst.publishable_key);
    std::string full = "/s/" + inst.id + "/api/v1/" + path;
    auto c = server->client();
    // GET and DELETE send no body, which is why their callers pass nullptr, a JSON null.
    if (method == "GET") return c.Get(full, headers);
    if (method == "DELETE") return c.Delete(full, headers);
    return c.Post(full, headers, body.dump(), "application/json");
  }

  json exchange(const std::string& code, const std::string& verifier = kVerifier,
                const std::string& redirect = kRedirect, int expect = 200) {
    auto res = api("POST", "sessions/exchange",
                   {{"code", code}, {"code_verifier", verifier}, {"redirect_uri", redirect}});
    // A wrong status is only noted and the body is still parsed, so a failed exchange prints its
    // answer first. The result is the whole answer; the tokens are under "data".
    EXPECT_EQ(res->status, expect) << res->body;
    return json::parse(res->body);
  }

  int me_status(const std::string& access_token) {
    return server->client().Get("/v1/me", {{"Authorization", "Bearer " + access_token}})->status;
  }

  // Read once, when SetUp builds the server, so a derived fixture must set it before it calls the
  // base SetUp.
  bool loopback_only = true;
  TempDir dir;
  TestClock clock;
  std::unique_ptr<PlatformServer> server;
  accounts::NewInstance app;
  std::string site;
};

// As on a public address: the API takes the platform's access tokens, and nothing else.
class PublicAccountFlow : public AccountFlow {
 protected:
  void SetUp() override {
    loopback_only = false;
    AccountFlow::SetUp();
  }
};

TEST_P(PublicAccountFlow, TheApiTakesLiveAccessTokensOnly) {
  auto status = [&](const std::string& authorization) {
    httplib::Headers h;
    if (!authorization.empty()) h.emplace("Authorization", authorization);
    return server->client().Get("/v1/status", h)->status;
  };
  EXPECT_EQ(status(""), 401);
  json tokens = exchange(code_for("ji@example.org"))["data"];
  std::string access = tokens["access_token"];
  EXPECT_EQ(status("Bearer " + access), 200);
  std::string forged = access;
  // The last character of the token would be a poor choice. A 64-byte Ed25519 signature has 512
  // bits and fills 86 base64url characters, which hold 516, so 4 bits of the last one are spare
  // and a change there might decode to the same signature. The third from the end has no spare
  // bits.
  char& c = forged[forged.size() - 3];  // a character that carries signature bits
  c = c == 'A' ? 'B' : 'A';
  EXPECT_EQ(status("Bearer " + forged), 401);
  EXPECT_EQ(status(access), 401);  // not a bearer header
  // The sign-in site itself stays open to everyone.
  EXPECT_EQ(server->client().Get(sign_in_query())->status, 200);
  api("POST", "sessions/revoke", {{"refresh_token", tokens["refresh_token"]}});
  // The token has not expired and its signature is still good. The refusal shows that the server
  // also looks at the session behind the token.
  EXPECT_EQ(status("Bearer " + access), 401);
}

INSTANTIATE_TEST_SUITE_P(Engines, PublicAccountFlow, ::testing::Values("sqlite"));

TEST_P(AccountFlow, SignsUpSignsInExchangesRefreshesAndRevokes) {
  json tokens = exchange(code_for("ana@example.org"))["data"];
  std::string access = tokens["access_token"];
  EXPECT_EQ(tokens["expires_in"], 900);
  EXPECT_EQ(tokens["refresh_token"].get<std::string>().size(), 43u);

  auto me = server->client().Get("/v1/me", {{"Authorization", "Bearer " + access}});
  ASSERT_EQ(me->status, 200);
  EXPECT_EQ(json::parse(me->body)["email"], "ana@example.org");
  auto verified = api("POST", "tokens/verify", {{"token", access}});
  ASSERT_EQ(verified->status, 200) << verified->body;
  EXPECT_EQ(json::parse(verified->body)["data"]["session_id"], tokens["session_id"]);

  // Claims as the client reads them.
  std::string payload =
      access.substr(access.find('.') + 1, access.rfind('.') - access.find('.') - 1);
  // The payload lies between the first and the last dot of header.payload.signature. For
  // "aa.bbb.cc" the dots are at 2 and 6, so 6 - 2 - 1 = 3 characters are taken from position 3.
  json claims = json::parse(*accounts::from_base64url(payload));
  EXPECT_EQ(claims["email"], "ana@example.org");
  EXPECT_EQ(claims["name"], "Ana");
  EXPECT_EQ(claims["provider"], "password");
  // The audience is the publishable key of the instance, which ties the token to that instance.
  EXPECT_EQ(claims["aud"], app.publishable_key);
  EXPECT_EQ(claims["iss"], server->base());
  EXPECT_EQ(claims["exp"].get<int64_t>() - claims["iat"].get<int64_t>(), 900);

  // Signing in again (a new browser) gives a second session.
  json second = exchange(code_for("ana@example.org", "sign_in"))["data"];
  EXPECT_NE(second["session_id"], tokens["session_id"]);

  auto refreshed = api("POST", "sessions/refresh", {{"refresh_token", tokens["refresh_token"]}});
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  json renewed = json::parse(refreshed->body)["data"];
  // A refresh gives a new refresh token but stays in the same session. That is why revoking with
  // the renewed token below also ends the renewed access token.
  EXPECT_NE(renewed["refresh_token"], tokens["refresh_token"]);
  EXPECT_EQ(renewed["session_id"], tokens["session_id"]);
  EXPECT_EQ(me_status(renewed["access_token"]), 200);

  auto revoked = api("POST", "sessions/revoke", {{"refresh_token", renewed["refresh_token"]}});
  EXPECT_EQ(revoked->status, 200);
  EXPECT_EQ(me_status(renewed["access_token"]), 401);
  EXPECT_EQ(api("POST", "sessions/refresh", {{"refresh_token", renewed["refresh_token"]}})->status,
            401);
  EXPECT_EQ(me_status(second["access_token"]), 200);  // the other session lives on

  auto jwks = server->client().Get("/.well-known/jwks.json");
  ASSERT_EQ(jwks->status, 200);
  EXPECT_EQ(json::parse(jwks->body)["keys"][0]["crv"], "Ed25519");

  // This search lies outside the instance's own path, so an app that knows only its publishable
  // key can learn the address of its sign-in site.
  auto found = server->client().Get("/api/v1/instances/search?query=publishable_key%3A" +
                                    app.publishable_key);
  ASSERT_EQ(found->status, 200);
  EXPECT_EQ(json::parse(found->body)["instance"]["url"], server->base() + site);
  // The key is also found behind another search term and when it stands alone without a field
  // name. %3A is a colon and %20 a space.
  for (const std::string& query :
       {"name%3Ax%20publishable_key%3A" + app.publishable_key, app.publishable_key}) {
    auto also = server->client().Get("/api/v1/instances/search?query=" + query);
    EXPECT_EQ(json::parse(also->body)["instance"]["id"], app.id) << query;
  }
  EXPECT_EQ(
      server->client().Get("/api/v1/instances/search?query=publishable_key%3Apk_nope")->status,
      404);
}

TEST_P(AccountFlow, RefusesWhatItMust) {
  auto other = server->platform().create_instance();
  json good = exchange(code_for("bo@example.org"))["data"];
  std::string access = good["access_token"];

  struct Case {
    const char* name;
    std::function<int()> attempt;
    int status;
  };
  const std::vector<Case> cases = {
      {"wrong verifier",
       [&] {
         // The wrong verifier has 43 characters, the shortest length PKCE allows, so the refusal
         // comes from the mismatch and not from the length.
         return api("POST", "sessions/exchange",
                    {{"code", code_for("bo@example.org", "sign_in")},
                     {"code_verifier", std::string(43, 'x')},
                     {"redirect_uri", kRedirect}})
             ->status;
       },
       400},
      {"another redirect URI at the exchange",
       [&] {
         // This URI is one the instance accepts at sign-in. It is refused here because the code
         // was given out for kRedirect.
         return api("POST", "sessions/exchange",
                    {{"code", code_for("bo@example.org", "sign_in")},
                     {"code_verifier", kVerifier},
                     {"redirect_uri", "tovalune://auth"}})
             ->status;
       },
       400},
      {"reused code, which also ends the session it gave",
       [&] {
         std::string code = code_for("bo@example.org", "sign_in");
         std::string first = exchange(code)["data"]["access_token"];
         int again =
             api("POST", "sessions/exchange",
                 {{"code", code}, {"code_verifier", kVerifier}, {"redirect_uri", kRedirect}})
                 ->status;
         // Two things must hold: the second exchange is refused, and the access token from the
         // first one has stopped working. If that token still works the attempt gives 500, which
         // can not equal the expected 400.
         return me_status(first) == 401 ? again : 500;
       },
       400},
      {"expired code",
       [&] {
         std::string code = code_for("bo@example.org", "sign_in");
         // The clock is not set back here, so the token in `access` is 61 seconds old from now on,
         // still far from its 900.
         clock.advance_seconds(61);
         return api("POST", "sessions/exchange",
                    {{"code", code}, {"code_verifier", kVerifier}, {"redirect_uri", kRedirect}})
             ->status;
       },
       400},
      {"code of another instance",
       [&] {
         return api("POST", "sessions/exchange",
                    {{"code", code_for("bo@example.org", "sign_in")},
                     {"code_verifier", kVerifier},
                     {"redirect_uri", kRedirect}},
                    {}, &other)
             ->status;
       },
       400},
      {"token of another instance",
       [&] {
         return api("POST", "tokens/verify", {{"token", access}}, {}, &other)->status;
       },
       401},
      {"missing publishable key",
       [&] {
         // Uses the client directly because api() puts the publishable key on every request.
         return server->client()
             .Post(site + "/api/v1/tokens/verify", json{{"token", access}}.dump(),
                   "application/json")
             ->status;
       },
       401},
      {"users without the secret key", [&] { return api("GET", "users", nullptr)->status; }, 401},
      {"users with a wrong secret key",
       [&] {
         return api("GET", "users", nullptr, {{"X-Zarvo-Secret-Key", "sk_wrong"}})->status;
       },
       401},
      {"account deletion without an access token",
       [&] { return api("DELETE", "me", nullptr)->status; }, 401},
      {"/v1/me without a token", [&] { return server->client().Get("/v1/me")->status; }, 401},
      {"sync without a token",
       [&] { return server->client().Post("/v1/sync", "{}", "application/json")->status; }, 401},
      {"tampered token",
       [&] {
         std::string t = access;
         // The payload starts one past the first dot, so this is its fifth character. Changing it
         // alters the signed text, and the signature no longer fits.
         size_t mid = t.find('.') + 5;
         t[mid] = t[mid] == 'A' ? 'B' : 'A';
         return me_status(t);
       },
       401},
      {"expired token",
       [&] {
         // With the 61 seconds from the expired code the token is 961 seconds old at this point,
         // past its 900. The clock goes back afterwards, because the last checks of this test need
         // the same token to be valid again.
         clock.advance_seconds(15 * 60);
         int status = me_status(access);
         clock.advance_seconds(-15 * 60);
         return status;
       },
       401},
  };
  for (const auto& c : cases) EXPECT_EQ(c.attempt(), c.status) << c.name;
  // The same token, before it expired and untouched, still works: the refusals were theirs.
  EXPECT_EQ(me_status(access), 200);
  // Only one account was made in this store's new instance, so the first entry must be that one.
  auto listed = api("GET", "users", nullptr, {{"X-Zarvo-Secret-Key", app.secret_key}});
  ASSERT_EQ(listed->status, 200);
  EXPECT_EQ(json::parse(listed->body)["data"][0]["email"], "bo@example.org");
}

TEST_P(AccountFlow, SignInPageRefusesBadRequestsAndAnswersAlikeForUnknownAndWrong) {
  // An unregistered redirect URI is never followed.
  Browser b{*server, {}};
  auto unregistered = b.get(sign_in_query("https://evil.example/cb"));
  EXPECT_EQ(unregistered->status, 400);
  // The refusal has to stay on the platform's own page. A redirect, even one that carries only an
  // error, would send the browser to an address nobody registered.
  EXPECT_FALSE(unregistered->has_header("Location"));
  // Any method but S256 goes back with an error.
  auto plain = b.get(sign_in_query(kRedirect, "plain"));
  // Here the redirect URI is a registered one, so the error can travel back to the app in the
  // query, without a code.
  ASSERT_EQ(plain->status, 303);
  std::string location = plain->get_header_value("Location");
  EXPECT_EQ(query_value(location, "error"), "invalid_request");
  EXPECT_FALSE(query_value(location, "error_description").empty());
  EXPECT_TRUE(query_value(location, "code").empty());

  auto page = b.get(sign_in_query());
  std::string csp = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos);
  // Browsers may apply form-action to the redirect that follows a submission as well. The policy
  // must therefore name the app's scheme and loopback origin, or the way back to the app could be
  // blocked. It names the origin only, without "/auth".
  EXPECT_NE(csp.find("form-action 'self' tovalune: http://127.0.0.1:47823"), std::string::npos);

  // Without the CSRF token, or from another origin, the form is refused.
  httplib::Params fields{{"redirect_uri", kRedirect},       {"code_challenge", kChallenge},
                         {"code_challenge_method", "S256"}, {"action", "sign_up"},
                         {"email", "cy@example.org"},       {"password", kPassword}};
  EXPECT_EQ(b.post_form(site + "/sign-in", fields)->status, 403);
  fields.emplace("csrf", hidden_value(page->body, "csrf"));
  // The token is right this time, so the foreign origin alone causes the 403.
  EXPECT_EQ(b.post_form(site + "/sign-in", fields, "https://evil.example")->status, 403);

  struct Case {
    const char* name;
    std::string email, password;
    int status;
  };
  const std::vector<Case> sign_ups = {
      {"short password", "cy@example.org", "short1", 400},
      {"common password", "cy@example.org", "Password123", 400},
      {"not an e-mail", "cy.example.org", kPassword, 400},
  };
  for (const auto& c : sign_ups) {
    // A new browser for each case keeps cookies from an earlier attempt out of the next one.
    Browser fresh{*server, {}};
    EXPECT_EQ(submit(fresh, "sign_up", c.email, c.password)->status, c.status) << c.name;
  }
  code_for("cy@example.org");
  Browser fresh{*server, {}};
  EXPECT_EQ(submit(fresh, "sign_up", "CY@example.org ")->status, 409);

  // One address has an account and the other has none. The same status and the same page keep the
  // answer from telling which addresses are registered.
  auto wrong = submit(fresh, "sign_in", "cy@example.org", "wrong password!");
  auto unknown = submit(fresh, "sign_in", "nobody@example.org", kPassword);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_EQ(unknown->status, 401);
  EXPECT_NE(wrong->body.find("The e-mail or the password is not right."), std::string::npos);
  // Alike but for the CSRF token and the typed e-mail.
  auto strip = [](std::string html, const std::string& email) {
    // If the page did not repeat the address, find would give npos and replace would throw
    // std::out_of_range, so this also checks that the typed address is kept.
    html.replace(html.find(email), email.size(), "");
    // The 70 characters from the field's name on are meant to cover the token's value. A longer
    // token or more markup before it would leave part of the token in the text, and the comparison
    // would fail.
    return html.replace(html.find("name=\"csrf\""), 70, "");
  };
  EXPECT_EQ(strip(wrong->body, "cy@example.org"), strip(unknown->body, "nobody@example.org"));

  // Cancelling goes back with access_denied.
  auto page2 = fresh.get(sign_in_query());
  auto cancelled = fresh.post_form(site + "/sign-in", {{"csrf", hidden_value(page2->body, "csrf")},
                                                       {"redirect_uri", kRedirect},
                                                       {"code_challenge", kChallenge},
                                                       {"code_challenge_method", "S256"},
                                                       {"action", "cancel"}});
  EXPECT_EQ(query_value(cancelled->get_header_value("Location"), "error"), "access_denied");
}

TEST_P(AccountFlow, AnInstanceRegisteredWithItsOwnRedirectUrisGoesBackToThoseOnly) {
  const std::string mine = "http://127.0.0.1:40999/auth";
  // A list given here takes the place of the default redirect URIs and does not add to them.
  auto custom = server->platform().create_instance({mine});
  const std::string custom_site = "/s/" + custom.id;
  // The fixture's sign_in_query always uses the path of its own instance, so this one needs its
  // own.
  auto query = [&](const std::string& redirect) {
    httplib::Params p{{"redirect_uri", redirect},
                      {"code_challenge", kChallenge},
                      {"code_challenge_method", "S256"}};
    return custom_site + "/sign-in?" + httplib::detail::params_to_query_str(p);
  };
  Browser b{*server, {}};
  // The desktop defaults are not this instance's.
  EXPECT_EQ(b.get(query(kRedirect))->status, 400);
  EXPECT_EQ(b.get(query("tovalune://auth"))->status, 400);
  auto page = b.get(query(mine));
  ASSERT_EQ(page->status, 200);
  // The policy is built for the redirect URI of the instance, so it has this port and not that of
  // kRedirect.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("http://127.0.0.1:40999"),
            std::string::npos);
  auto sent = b.post_form(custom_site + "/sign-in", {{"csrf", hidden_value(page->body, "csrf")},
                                                     {"redirect_uri", mine},
                                                     {"code_challenge", kChallenge},
                                                     {"code_challenge_method", "S256"},
                                                     {"action", "sign_up"},
                                                     {"email", "cy@example.org"},
                                                     {"password", kPassword},
                                                     {"name", "Cy"}});
  ASSERT_EQ(sent->status, 303) << sent->body;
  EXPECT_TRUE(sent->get_header_value("Location").starts_with(mine + "?code="))
      << sent->get_header_value("Location");
  // A URI the platform would not follow is never stored.
  EXPECT_THROW(server->platform().create_instance({"http://evil.example/auth"}),
               std::invalid_argument);
  // An empty list is refused, while the call without an argument in SetUp takes the defaults.
  EXPECT_THROW(server->platform().create_instance({}), std::invalid_argument);
}

TEST_P(AccountFlow, RemembersTheSiteSignInUntilSignOut) {
  Browser b{*server, {}};
  ASSERT_EQ(submit(b, "sign_up", "ki@example.org")->status, 303);
  // The browser kept the cookie from signing up, so the page offers to go on as that user and does
  // not ask for the password.
  auto again = b.get(sign_in_query());
  ASSERT_NE(again->body.find("You are signed in as <strong>ki@example.org</strong>"),
            std::string::npos);
  // No e-mail and no password are sent: the site cookie alone says who continues. The same fields
  // are posted again after signing out, to show that they are worth nothing without it.
  httplib::Params fields{{"csrf", hidden_value(again->body, "csrf")},
                         {"redirect_uri", kRedirect},
                         {"code_challenge", kChallenge},
                         {"code_challenge_method", "S256"},
                         {"action", "continue"}};
  auto continued = b.post_form(site + "/sign-in", fields);
  ASSERT_EQ(continued->status, 303);
  exchange(query_value(continued->get_header_value("Location"), "code"));

  // Copied before signing out, since the browser drops the cookie then.
  std::string old_site_cookie = b.cookies.at("tv_site");
  auto out_page = b.get(site + "/sign-out");
  auto out = b.post_form(site + "/sign-out", {{"csrf", hidden_value(out_page->body, "csrf")}});
  EXPECT_EQ(out->status, 200);
  EXPECT_NE(out->body.find("You are signed out"), std::string::npos);
  // The cookie is gone, and the old one no longer counts either.
  EXPECT_EQ(b.get(sign_in_query())->body.find("You are signed in as"), std::string::npos);
  // The answer is 401, not the 403 of a failed CSRF check: what is missing is the sign-in.
  EXPECT_EQ(b.post_form(site + "/sign-in", fields)->status, 401);
  // Putting the old cookie back shows that signing out also ended the sign-in on the server, and
  // did not merely clear the browser.
  b.cookies["tv_site"] = old_site_cookie;
  EXPECT_EQ(b.post_form(site + "/sign-in", fields)->status, 401);
}

TEST_P(AccountFlow, KeepsWhatWasTypedAfterARefusalEscaped) {
  Browser b{*server, {}};
  auto page = b.get(sign_in_query());
  auto refused = b.post_form(site + "/sign-in", {{"csrf", hidden_value(page->body, "csrf")},
                                                 {"redirect_uri", kRedirect},
                                                 {"code_challenge", kChallenge},
                                                 {"code_challenge_method", "S256"},
                                                 {"action", "sign_up"},
                                                 {"email", "li@example.org"},
                                                 {"password", "short"},
                                                 {"name", "Li \"<b>\""}});
  EXPECT_EQ(refused->status, 400);
  // The refused page carries the same token, so the learner can correct the form and send it again
  // from there.
  EXPECT_EQ(hidden_value(refused->body, "csrf"), hidden_value(page->body, "csrf"));
  EXPECT_NE(refused->body.find("value=\"li@example.org\""), std::string::npos);
  // The name has quotes and a tag in it. Unescaped, the first quote would close the value
  // attribute and the rest would become part of the page.
  EXPECT_NE(refused->body.find("value=\"Li &quot;&lt;b&gt;&quot;\""), std::string::npos);
  EXPECT_EQ(refused->body.find("<b>"), std::string::npos);
}

TEST_P(AccountFlow, SlowsDownRepeatedWrongPasswords) {
  code_for("di@example.org");
  // Each wrong try comes from a new browser, so the count can not depend on cookies. All five
  // still get the plain 401; the delay begins with the try after them.
  for (int i = 0; i < 5; ++i) {
    Browser b{*server, {}};
    EXPECT_EQ(submit(b, "sign_in", "di@example.org", "not the password")->status, 401) << i;
  }
  Browser b{*server, {}};
  // Even the right password waits now.
  auto blocked = submit(b, "sign_in", "di@example.org");
  EXPECT_EQ(blocked->status, 429);
  EXPECT_NE(blocked->body.find("Wait 30 seconds"), std::string::npos) << blocked->body;
  clock.advance_seconds(31);
  // Once the 30 seconds are over a try is judged again, so this wrong password gives 401 and not
  // 429. It is the sixth failure and sets the delay to 60 seconds. The blocked try before it did
  // not lengthen the wait.
  EXPECT_EQ(submit(b, "sign_in", "di@example.org", "still not it!")->status, 401);
  // The delay doubles after a further failure.
  EXPECT_NE(submit(b, "sign_in", "di@example.org")->body.find("Wait 60 seconds"),
            std::string::npos);
  // One second past the delay, the right password is accepted, with no need to wait longer for the
  // earlier failures.
  clock.advance_seconds(61);
  EXPECT_EQ(submit(b, "sign_in", "di@example.org")->status, 303);
}

TEST_P(AccountFlow, SlowsDownAnAddressThatMakesManyAccounts) {
  // Every e-mail is different, so only the network address can be what is counted. With a limit of
  // 5 the loop would make 4 accounts, "last" would be the fifth and still pass, and "one-more"
  // would be the sixth and get 429.
  for (int i = 0; i < accounts::kAddressSignUpsBeforeDelay - 1; ++i) {
    Browser b{*server, {}};
    EXPECT_EQ(submit(b, "sign_up", "many" + std::to_string(i) + "@example.org")->status, 303);
  }
  Browser b{*server, {}};
  EXPECT_EQ(submit(b, "sign_up", "last@example.org")->status, 303);
  EXPECT_EQ(submit(b, "sign_up", "one-more@example.org")->status, 429);
  EXPECT_EQ(submit(b, "sign_in", "last@example.org")->status, 303);  // signing in still works
  // The refused e-mail goes through after the wait, so the refused try left no account behind.
  clock.advance_seconds(accounts::kFirstDelaySeconds + 1);
  EXPECT_EQ(submit(b, "sign_up", "one-more@example.org")->status, 303);
}

TEST_P(AccountFlow, ASpentRefreshTokenRevokesTheWholeSession) {
  json first = exchange(code_for("ed@example.org"))["data"];
  // The refresh spends the first token and gives the second, in the same session.
  auto r1 = api("POST", "sessions/refresh", {{"refresh_token", first["refresh_token"]}});
  ASSERT_EQ(r1->status, 200);
  json second = json::parse(r1->body)["data"];
  // The first token comes back: the session ends, for its current tokens too.
  EXPECT_EQ(api("POST", "sessions/refresh", {{"refresh_token", first["refresh_token"]}})->status,
            401);
  // This token was never used. It is refused only because the return of the spent one ended the
  // session they share.
  EXPECT_EQ(api("POST", "sessions/refresh", {{"refresh_token", second["refresh_token"]}})->status,
            401);
  EXPECT_EQ(me_status(second["access_token"]), 401);
}

TEST_P(AccountFlow, DeletingTheAccountRemovesItsSessions) {
  json tokens = exchange(code_for("fa@example.org"))["data"];
  // A second session of the same user, to show that deleting through one session ends the other
  // too.
  json other = exchange(code_for("fa@example.org", "sign_in"))["data"];
  std::string access = tokens["access_token"];
  auto deleted = api("DELETE", "me", nullptr, {{"X-Zarvo-Access-Token", access}});
  ASSERT_EQ(deleted->status, 200) << deleted->body;
  // The query has no filter. It can expect an empty table because this test made no other user.
  EXPECT_TRUE(server->platform().database().query("SELECT id FROM sessions", {}).empty());
  EXPECT_EQ(me_status(other["access_token"]), 401);
  EXPECT_EQ(api("POST", "sessions/refresh", {{"refresh_token", other["refresh_token"]}})->status,
            401);
  // The same token now gets 404, where a request without a token gets 401: the account it names no
  // longer exists.
  EXPECT_EQ(api("DELETE", "me", nullptr, {{"X-Zarvo-Access-Token", access}})->status, 404);
  Browser b{*server, {}};
  EXPECT_EQ(submit(b, "sign_in", "fa@example.org")->status, 401);
}

TEST_P(AccountFlow, HandsOutAndTakesOneTimeTokens) {
  json first = exchange(code_for("gu@example.org"))["data"];
  std::string user_id = first["user"]["id"];
  // The publishable key alone is not enough to start a session for a user. The same request with
  // the secret key succeeds below.
  EXPECT_EQ(api("POST", "sessions", {{"user_id", user_id}})->status, 401);
  auto made =
      api("POST", "sessions", {{"user_id", user_id}}, {{"X-Zarvo-Secret-Key", app.secret_key}});
  ASSERT_EQ(made->status, 201) << made->body;
  std::string token = json::parse(made->body)["data"]["token"];
  // A one-time token is exchanged without a verifier or a redirect URI, since no browser sign-in
  // came before it. It works once: the second try gets 400.
  auto taken = api("POST", "sessions/exchange", {{"token", token}});
  ASSERT_EQ(taken->status, 200) << taken->body;
  EXPECT_EQ(me_status(json::parse(taken->body)["data"]["access_token"]), 200);
  EXPECT_EQ(api("POST", "sessions/exchange", {{"token", token}})->status, 400);
  // An authorisation code is not a one-time token: it needs its verifier.
  EXPECT_EQ(
      api("POST", "sessions/exchange", {{"token", code_for("gu@example.org", "sign_in")}})->status,
      400);
}

// Every test above runs once for each engine. The PostgreSQL runs skip themselves when SetUp can
// not open that store.
INSTANTIATE_TEST_SUITE_P(Engines, AccountFlow, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace tovalune::server::testing

namespace tovalune::server::testing {
namespace {

using nlohmann::json;

// Here the server is its own client. /auth/start begins the sign-in, the instance's page takes the
// password, /auth/callback finishes it, and the browser ends up with a session cookie in place of
// tokens. The tests thus need neither a verifier nor a challenge of their own.
class WebPageSignIn : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    auto db = open_store(GetParam(), dir, &why);
    if (!db) GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
    server = std::make_unique<PlatformServer>(std::move(db), dir, clock);
    app = server->platform().create_instance();
    // The instance must exist first, because its key tells the server which instance its own web
    // page signs in with.
    server->platform().set_site_instance(app.publishable_key);
  }

  // Follows /auth/start through the sign-in page and back; gives the final redirect.
  std::string sign_in(Browser& b, const std::string& action, const std::string& password) {
    auto start = b.get("/auth/start");
    EXPECT_EQ(start->status, 303);
    std::string to_page = start->get_header_value("Location");
    auto page = b.get(to_page);
    EXPECT_EQ(page->status, 200) << page->body;
    // The redirect URI and the challenge are taken from the address that /auth/start gave, not
    // from constants, since they have to match what the server keeps for this browser until the
    // callback. The last argument is the origin, here the server's own.
    auto back = b.post_form("/s/" + app.id + "/sign-in",
                            {{"csrf", hidden_value(page->body, "csrf")},
                             {"redirect_uri", query_value(to_page, "redirect_uri")},
                             {"code_challenge", query_value(to_page, "code_challenge")},
                             {"code_challenge_method", "S256"},
                             {"action", action},
                             {"email", "hu@example.org"},
                             {"password", password}},
                            server->base());
    std::string callback = back->get_header_value("Location");
    // A refused form has no redirect to follow, so the caller gets an empty string in place of the
    // final address.
    if (back->status != 303) return "";
    EXPECT_TRUE(callback.starts_with(server->base() + "/auth/callback?")) << callback;
    auto done = b.get(callback.substr(server->base().size()));
    EXPECT_EQ(done->status, 303);
    return done->get_header_value("Location");
  }

  TempDir dir;
  TestClock clock;
  std::unique_ptr<PlatformServer> server;
  accounts::NewInstance app;
};

TEST_P(WebPageSignIn, SignsInByCookieSignsOutAndDeletesTheAccount) {
  Browser b{*server, {}};
  EXPECT_EQ(b.get("/auth/me")->status, 401);
  EXPECT_EQ(sign_in(b, "sign_up", "violet harbor lantern"), "/");
  ASSERT_TRUE(b.cookies.count("tv_session"));
  auto me = b.get("/auth/me");
  ASSERT_EQ(me->status, 200) << me->body;
  EXPECT_EQ(json::parse(me->body)["user"]["email"], "hu@example.org");
  EXPECT_EQ(me->get_header_value("Cache-Control"), "no-store");

  // Another site's page can not sign the learner out or delete the account.
  auto foreign = server->client().Delete(
      "/auth/account", {{"Cookie", b.cookie_header()}, {"Origin", "https://evil.example"}});
  EXPECT_EQ(foreign->status, 403);

  // Sent with the plain client, so the browser never sees the answer and keeps its old cookie. The
  // 401 that follows therefore comes from the revoked session and not from a cleared cookie.
  auto out = server->client().Post("/auth/signout", {{"Cookie", b.cookie_header()}}, "", "");
  EXPECT_EQ(out->status, 204);
  EXPECT_EQ(b.get("/auth/me")->status, 401);  // the old cookie's session is revoked

  Browser again{*server, {}};
  EXPECT_EQ(sign_in(again, "sign_in", "violet harbor lantern"), "/");
  // Without an Origin header the request is accepted on the cookie alone, unlike the foreign one
  // above.
  auto deleted = server->client().Delete("/auth/account", {{"Cookie", again.cookie_header()}});
  EXPECT_EQ(deleted->status, 200);
  EXPECT_EQ(again.get("/auth/me")->status, 401);
  // Deleting removes the user's row too, not just the sessions.
  EXPECT_TRUE(server->platform().database().query("SELECT id FROM users", {}).empty());
}

TEST_P(WebPageSignIn, ComesBackWithTheErrorWhenTheSignInFails) {
  Browser b{*server, {}};
  sign_in(b, "sign_up", "violet harbor lantern");
  Browser other{*server, {}};
  auto start = other.get("/auth/start");
  auto page = other.get(start->get_header_value("Location"));
  // Cancelling sends the browser to the callback with an error in place of a code. The callback
  // then passes it on to the web page as signin_error.
  auto cancelled = other.post_form(
      "/s/" + app.id + "/sign-in",
      {{"csrf", hidden_value(page->body, "csrf")},
       {"redirect_uri", query_value(start->get_header_value("Location"), "redirect_uri")},
       {"code_challenge", query_value(start->get_header_value("Location"), "code_challenge")},
       {"code_challenge_method", "S256"},
       {"action", "cancel"}});
  std::string callback = cancelled->get_header_value("Location");
  auto back = other.get(callback.substr(server->base().size()));
  EXPECT_EQ(query_value(back->get_header_value("Location"), "signin_error"),
            "the sign-in was cancelled");
  // A callback with a code but no verifier cookie of this browser is refused.
  auto stolen = server->client().Get("/auth/callback?code=abc");
  // This request came from a client that never called /auth/start. The answer is still a redirect
  // with a reason, so the web page can show it.
  EXPECT_FALSE(query_value(stolen->get_header_value("Location"), "signin_error").empty());
  // The browser that cancelled must not have received a session, although another browser had
  // signed up just before.
  EXPECT_FALSE(other.cookies.count("tv_session"));
}

INSTANTIATE_TEST_SUITE_P(Engines, WebPageSignIn, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace tovalune::server::testing
