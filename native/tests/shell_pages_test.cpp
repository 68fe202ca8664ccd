/*
 * Checks the way from the settings text to what a page receives. parse_settings refuses bad input
 * and derives origins, build_csp writes them into the policy, and PageServer joins that policy
 * with a file from the bundle. The server tests use a fixture with files in memory and a counting
 * nonce source, so the expected bodies are exact. Values that reach the policy text are tested
 * hardest, since a stray character there would change the policy's meaning.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/csp.h"
#include "shell/page_server.h"
#include "shell/settings.h"

namespace {

using namespace tovalune::shell;

// The settings that most tests here start from. The API address ends in a slash, which must not
// reach the policy, and platformUrl is absent, which must be accepted. Empty strings mean that a
// value is not set.
Settings test_settings() {
  return parse_settings(R"({"apiUrl": "http://127.0.0.1:8787/", "accountUrl": "",
    "publishableKey": "", "makerDomains": ["zarvo.in", "zarvo.dev"], "privacyUrl": ""})");
}

TEST(Csp, FullPolicyFromSettings) {
  PolicyExtras extras;
  extras.script_hashes = {"'sha256-abc='"};
  // The whole text is compared, so order and spacing of the directives count. The API address
  // appears as its bare origin, each maker domain as an https wildcard for its subdomains, and the
  // extra hash goes to the end of script-src.
  EXPECT_EQ(build_csp(test_settings(), extras),
            "default-src 'self'; base-uri 'self'; connect-src 'self' http://127.0.0.1:8787 "
            "https://*.zarvo.in https://*.zarvo.dev; font-src 'self' data:; form-action 'none'; "
            "frame-src 'none'; img-src 'self' data: blob: https:; media-src 'self' blob: data:; "
            "object-src 'none'; script-src 'self' 'wasm-unsafe-eval' blob: 'sha256-abc='; "
            "style-src 'self' 'unsafe-inline'; worker-src 'self' blob:");
}

TEST(Csp, NoncesGoToTheDirectiveOfTheirElements) {
  PolicyExtras extras;
  // Browsers that know nonces ignore 'unsafe-inline' in a directive that holds one. A nonce in the
  // policy of a page whose styles lack it would therefore block those styles, so it must be added
  // only where it is used.
  extras.style_nonce = "N1";
  std::string csp = build_csp(test_settings(), extras);
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline' 'nonce-N1';"), std::string::npos);
  // Without hashes the script sources end at blob:, so a nonce given to the wrong directive would
  // follow right there.
  EXPECT_EQ(csp.find("script-src 'self' 'wasm-unsafe-eval' blob: 'nonce"), std::string::npos);
}

TEST(Csp, HashSourceIsBase64OfSha256) {
  // SHA-256 of "abc", Base64.
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(Csp, NoncesAreFreshAndAttributeSafe) {
  std::string a = make_nonce();
  std::string b = make_nonce();
  EXPECT_NE(a, b);
  // 22 characters are what 16 bytes take in Base64 without padding: 128 bits at 6 bits each,
  // rounded up.
  EXPECT_EQ(a.size(), 22u);
  // The alphabet is the URL form of Base64, so the nonce needs no escaping inside an attribute.
  // The cast matters because isalnum is undefined for negative char values.
  for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
}

TEST(Csp, EveryPlaceholderIsReplaced) {
  // Replacement works on the text and not on the markup: the two adjacent placeholders in the
  // paragraph change as well. The flags are about tags, and only the style tag carried a nonce
  // here.
  auto page = apply_nonce(
      R"(<style nonce="__TOVALUNE_NONCE__">a{}</style><p>__TOVALUNE_NONCE____TOVALUNE_NONCE__</p>)",
      "XYZ");
  EXPECT_EQ(page.html, R"(<style nonce="XYZ">a{}</style><p>XYZXYZ</p>)");
  EXPECT_TRUE(page.style_nonce);
  EXPECT_FALSE(page.script_nonce);
  // Tag names match in either case, and the attribute value needs no quotes.
  auto script = apply_nonce(R"(<SCRIPT type="module" nonce=__TOVALUNE_NONCE__>1</SCRIPT>)", "Q");
  EXPECT_TRUE(script.script_nonce);
  EXPECT_FALSE(script.style_nonce);
  // Both elements are present but neither has the placeholder, so neither flag is set and no nonce
  // has to enter the policy.
  auto none = apply_nonce("<script>1</script><style>a{}</style>", "Q");
  EXPECT_FALSE(none.script_nonce || none.style_nonce);
}

TEST(Settings, BadSettingsAreRefused) {
  // In order: not an object, no apiUrl, a scheme other than http or https, a non-empty account
  // address that is no URL, a domain that would add a directive of its own to the policy, and a
  // domain that is no string.
  const std::vector<std::string> bad = {
      "[]",
      R"({"accountUrl": "", "makerDomains": []})",
      R"({"apiUrl": "ftp://x", "accountUrl": "", "makerDomains": []})",
      R"({"apiUrl": "http://x", "accountUrl": "nope", "makerDomains": []})",
      R"({"apiUrl": "http://x", "accountUrl": "", "makerDomains": ["a.in; script-src *"]})",
      R"({"apiUrl": "http://x", "accountUrl": "", "makerDomains": [5]})",
  };
  for (const auto& text : bad) EXPECT_THROW(parse_settings(text), std::runtime_error) << text;
  // Path and query are dropped and the port stays. The brackets of an IPv6 host stay too, since
  // its colons could not be told from the port's otherwise.
  EXPECT_EQ(http_origin("https://api.zarvo.in:8443/v1/x?y"), "https://api.zarvo.in:8443");
  EXPECT_EQ(http_origin("http://[::1]:8787/"), "http://[::1]:8787");
  // An origin goes into the policy text: hosts with other characters are refused.
  for (const std::string url : {"http://a;script-src", "http://a,b/", "http://a'b", "http://a*"}) {
    EXPECT_THROW(http_origin(url), std::runtime_error) << url;
  }
}

TEST(PagePaths, OnlyPlainBundlePathsResolve) {
  // Escapes are decoded before the path is judged, so %2e%2e counts as two dots and %2F as a
  // slash. Paths with dot segments, empty segments, backslashes, NUL bytes or broken escapes are
  // refused, not tidied up: even /./index.html gives nullopt. A result has no leading slash.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/index-x.js", "assets/index-x.js"},
      {"/assets/a%20b.css", "assets/a b.css"},
      {"/../settings.json", std::nullopt},
      {"/assets/../../etc/passwd", std::nullopt},
      {"/%2e%2e/settings.json", std::nullopt},
      {"/assets/%2E%2E%2Fx", std::nullopt},
      {"/assets/.%2e/x", std::nullopt},
      {"/./index.html", std::nullopt},
      {"//index.html", std::nullopt},
      {"/assets/", std::nullopt},
      {"/a%5cb", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/a%00.html", std::nullopt},
      {"/a%zz", std::nullopt},
      {"/a%4", std::nullopt},
      {"index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(bundle_path(path), expected) << path;
}

TEST(PagePaths, MimeTypes) {
  // The extension is compared without regard to case, and a dot in a directory name does not start
  // one: assets.d/noext falls back to the general type. The wasm type must be exact, because
  // browsers refuse streaming compilation under another one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "text/html"},
      {"assets/a.js", "text/javascript"},
      {"assets/a.CSS", "text/css"},
      {"assets/rnnoise.wasm", "application/wasm"},
      {"assets/n.woff2", "font/woff2"},
      {"assets/icon.svg", "image/svg+xml"},
      {"assets/x.mp3", "audio/mpeg"},
      {"assets.d/noext", "application/octet-stream"},
      {"assets/x.unknown", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type(path), mime) << path;
}

TEST(PagePaths, OnlyTheAppsOwnPagesAreAppPages) {
  // The host must be app and nothing else: a longer name, a user part before @ or a port is
  // refused. The scheme is compared without regard to case. A null address is allowed as input and
  // is no app page.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"tovalune-app://app/index.html", true},
      {"tovalune-app://app/tray.html?x#y", true},
      {"TOVALUNE-APP://app/index.html", true},
      {"tovalune-app://app.evil/index.html", false},
      {"tovalune-app://evil@app/index.html", false},
      {"tovalune-app://app:81/index.html", false},
      {"https://app/index.html", false},
      {"tovalune://auth", false},
      {"about:blank", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& [uri, ok] : cases) EXPECT_EQ(is_app_page(uri), ok) << (uri ? uri : "null");
}

// A server over a bundle in memory. The framework builds a new fixture for each test, so the nonce
// count starts at zero every time. The two callbacks reach the members through this, which is why
// a test may add files after the server was built.
class PageServerTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> files = {
      {"index.html", R"(<style nonce="__TOVALUNE_NONCE__">x</style>)"},
      {"assets/app.js", "console.log('__TOVALUNE_NONCE__')"},
  };
  int nonces = 0;
  // Declared after files and nonces, so both exist before the server that uses them and outlive
  // it.
  PageServer server{test_settings(),
                    {"'sha256-h'"},
                    [this](const std::string& path) -> std::optional<std::string> {
                      auto it = files.find(path);
                      if (it == files.end()) return std::nullopt;
                      return it->second;
                    },
                    [this] { return "n" + std::to_string(++nonces); }};
};

TEST_F(PageServerTest, HtmlGetsAFreshNoncePerLoad) {
  auto first = server.serve("app", "/index.html");
  // A bare slash is the index page, and this second load must draw a new nonce: n1 for the first,
  // n2 for this one.
  auto second = server.serve("app", "/");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.mime, "text/html");
  EXPECT_EQ(first.body, R"(<style nonce="n1">x</style>)");
  // The policy has to name the same nonce as the body it comes with, or the browser would refuse
  // the style.
  EXPECT_NE(first.csp.find("style-src 'self' 'unsafe-inline' 'nonce-n1'"), std::string::npos);
  EXPECT_NE(first.csp.find("'sha256-h'"), std::string::npos);
  EXPECT_EQ(second.body, R"(<style nonce="n2">x</style>)");
}

TEST_F(PageServerTest, OtherFilesAreServedAsTheyAre) {
  auto js = server.serve("app", "/assets/app.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.mime, "text/javascript");
  // The script contains the placeholder text and must still come out byte for byte; only HTML is
  // rewritten.
  EXPECT_EQ(js.body, files["assets/app.js"]);
  EXPECT_EQ(js.csp.find("nonce-"), std::string::npos);
  // The count shows that no nonce was even drawn for a file that has no use for one.
  EXPECT_EQ(nonces, 0);
}

TEST_F(PageServerTest, UnknownPathsHostsAndTraversalAre404WithThePolicy) {
  // The reader would hand this file out if it were asked for it, so the 404 below proves that the
  // path is refused before the reader is called.
  files["../secret"] = "no";
  for (const auto& [host, path] :
       std::vector<std::pair<std::string, std::string>>{{"app", "/missing.js"},
                                                        {"app", "/../secret"},
                                                        {"app", "/%2e%2e/secret"},
                                                        {"other", "/index.html"},
                                                        {"", "/index.html"}}) {
    auto response = server.serve(host, path);
    EXPECT_EQ(response.status, 404) << host << path;
    EXPECT_EQ(response.body, "not found");
    // An error answer carries the policy as well, not only a page that was found.
    EXPECT_NE(response.csp.find("default-src 'self'"), std::string::npos);
  }
}

}  // namespace

namespace {

TEST(Settings, ThePlatformsSettingsAreReadAndChecked) {
  Settings s = parse_settings(R"({"apiUrl": "http://127.0.0.1:8787", "accountUrl": "",
    "publishableKey": "pk_live-1", "platformUrl": "http://127.0.0.1:9000/api/v1",
    "makerDomains": []})");
  EXPECT_EQ(s.publishable_key, "pk_live-1");
  // The address is kept in full for requests, while the policy needs only its origin, so both are
  // stored.
  EXPECT_EQ(s.platform_url, "http://127.0.0.1:9000/api/v1");
  EXPECT_EQ(s.platform_origin, "http://127.0.0.1:9000");
  // Without them (an older settings file) sign-in is off.
  Settings older = test_settings();
  EXPECT_EQ(older.publishable_key, "");
  EXPECT_EQ(older.platform_origin, "");
  for (const std::string bad : {R"("publishableKey": "pk 1")", R"("publishableKey": "pk\"1")",
                                R"("publishableKey": 5)", R"("platformUrl": "ftp://x")",
                                R"("platformUrl": "http://a;b/")", R"("platformUrl": "nope")"}) {
    // The fragment completes an object with acceptable other values, so only the spliced-in part
    // can cause the refusal.
    EXPECT_THROW(parse_settings(R"({"apiUrl": "http://x", "accountUrl": "", "makerDomains": [], )" +
                                bad + "}"),
                 std::runtime_error)
        << bad;
  }
  EXPECT_EQ(checked_publishable_key("pk_test_AZaz09-_"), "pk_test_AZaz09-_");
  EXPECT_THROW(checked_publishable_key("pk/1"), std::runtime_error);
  // The origin follows the address: clearing one clears the other.
  set_platform_url(s, "");
  EXPECT_EQ(s.platform_origin, "");
}

TEST(Settings, ALoopbackPortIsAWholeNumberFrom1To65535) {
  // Leading zeros are plain decimal, so 08080 is 8080 and not an octal number.
  for (const auto& [text, port] : std::vector<std::pair<std::string, int>>{
           {"1", 1}, {"47823", 47823}, {"65535", 65535}, {"08080", 8080}}) {
    EXPECT_EQ(checked_loopback_port(text), port) << text;
  }
  for (const std::string bad :
       {"", "0", "65536", "99999999999", "-1", "+80", " 80", "80 ", "8o", "0x50", "80.0"}) {
    // Signs, blanks and trailing characters are refused although common C parsers skip or ignore
    // them. 99999999999 does not fit in 32 bits and must fail instead of wrapping round to some
    // valid port.
    EXPECT_THROW(checked_loopback_port(bad), std::runtime_error) << bad;
  }
  try {
    checked_loopback_port("70000");
    // FAIL returns from the test and throws nothing, so the catch below sees only what the checked
    // call threw.
    FAIL() << "70000 was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "a loopback port must be a whole number from 1 to 65535, not \"70000\"");
  }
}

TEST(Csp, ThePlatformsOriginMayBeFetched) {
  Settings s = test_settings();
  set_platform_url(s, "https://api.platform.example:8443/api/v1");
  // The platform's origin stands between the API and the maker domains, with its port but without
  // its path.
  EXPECT_NE(build_csp(s, {}).find("connect-src 'self' http://127.0.0.1:8787 "
                                  "https://api.platform.example:8443 https://*.zarvo.in"),
            std::string::npos);
  // The same origin as the API is not listed twice.
  set_platform_url(s, "http://127.0.0.1:8787/api/v1");
  EXPECT_NE(build_csp(s, {}).find("connect-src 'self' http://127.0.0.1:8787 https://*.zarvo.in"),
            std::string::npos);
}

}  // namespace
