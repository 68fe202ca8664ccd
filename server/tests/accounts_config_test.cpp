// The account platform's flags: off by default, and no secret through a flag or into the log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config.h"

namespace tovalune::server {
namespace {

// The returned function owns the map, so the pointers it hands out stay valid while that function
// lives. An absent name gives null, as getenv does.
EnvLookup vars(std::map<std::string, std::string> v) {
  return [v = std::move(v)](const char* name) -> const char* {
    auto it = v.find(name);
    return it == v.end() ? nullptr : it->second.c_str();
  };
}

TEST(AccountConfig, IsOffByDefaultAndTakesItsStoreFromFlagOrEnvironment) {
  EXPECT_FALSE(parse_config({"--data", "/d"}, vars({})).accounts);
  Config c = parse_config({"--data", "/d", "--accounts", "on", "--database",
                           "postgresql://app@db.example/tv?sslmode=require"},
                          vars({}));
  EXPECT_TRUE(c.accounts);
  EXPECT_EQ(c.database, "postgresql://app@db.example/tv?sslmode=require");
  // The description may go into the log, so it keeps the host but drops the user name, and below
  // the password too.
  EXPECT_EQ(describe(c).find("app@"), std::string::npos);
  EXPECT_NE(describe(c).find("postgresql://db.example"), std::string::npos);

  Config from_env = parse_config(
      {"--data", "/d"},
      vars({{"TOVALUNE_ACCOUNTS", "on"}, {"TOVALUNE_DATABASE", "postgresql://u:pw@h/db"}}));
  // A password is accepted when the URL comes from the environment; the next test shows a URL with
  // a password refused as a flag.
  EXPECT_EQ(from_env.database, "postgresql://u:pw@h/db");
  EXPECT_EQ(describe(from_env).find("pw"), std::string::npos);
}

TEST(AccountConfig, RefusesUnsafeOrInconsistentFlags) {
  const std::vector<std::vector<std::string>> refused = {
      {"--database", "postgresql://u:secret@h/db"},  // a password in the process list
      {"--accounts", "maybe"},
      {"--database", "/tmp/accounts.db"},
      {"--site", "build/web"},  // the web page app needs the platform
  };
  for (auto args : refused) {
    // The data folder goes in front so that a list is refused for its own flag and not for a
    // missing folder. After the insertion args[2] and args[3] are the flag and the value under
    // test, which the failure message prints.
    args.insert(args.begin(), {"--data", "/d"});
    EXPECT_THROW(parse_config(args, vars({})), std::invalid_argument) << args[2] << " " << args[3];
  }
}

TEST(AccountConfig, RegistersAnInstanceWithTheRedirectUrisGiven) {
  Config c = parse_config({"--data", "/d", "--accounts", "on", "--new-instance", "--redirect-uri",
                           "http://127.0.0.1:40125/auth", "--redirect-uri", "tovalune://auth"},
                          vars({}));
  // A repeated flag adds to the list and keeps the order given; the second does not replace the
  // first.
  EXPECT_EQ(c.redirect_uris,
            (std::vector<std::string>{"http://127.0.0.1:40125/auth", "tovalune://auth"}));
  // Registering without any redirect URI is allowed and leaves the list empty.
  EXPECT_TRUE(parse_config({"--data", "/d", "--new-instance"}, vars({})).redirect_uris.empty());
  // Without --new-instance there is nothing to register them for.
  EXPECT_THROW(parse_config({"--data", "/d", "--redirect-uri", "tovalune://auth"}, vars({})),
               std::invalid_argument);
}

TEST(AccountConfig, TakesOnlyRedirectUrisThePlatformMayFollow) {
  // Three kinds pass: https on any host, plain http on this machine, and an app's own scheme.
  // Ports 1 and 65535 are the two ends of the range, and the refused list has their neighbours 0
  // and 65536.
  for (const std::string good :
       {"https://app.example/cb", "https://app.example:8443/cb?from=app", "http://127.0.0.1:1/auth",
        "http://127.0.0.1:65535/auth", "http://[::1]:40000/auth", "http://localhost/cb",
        "tovalune://auth", "in.zarvo.app://callback"}) {
    EXPECT_NO_THROW(
        parse_config({"--data", "/d", "--new-instance", "--redirect-uri", good}, vars({})))
        << good;
  }
  // Apart from broken URIs, this holds characters that would change the meaning of the page's
  // Content-Security-Policy, where the URI's origin is written: a semicolon starts a new directive
  // and a comma a new policy. Schemes that browsers or systems handle themselves, such as
  // javascript, data and file, do not count as an app's own.
  for (const std::string bad : {
           "",
           "auth",
           "/auth",
           "127.0.0.1:40000/auth",         // no scheme
           "http://app.example/cb",        // plain http off this machine
           "http://127.0.0.2.example/cb",  // only looks local
           "http://127.0.0.1:0/auth",      // no such port
           "http://127.0.0.1:65536/auth",
           "http://127.0.0.1:80a/auth",
           "http://127.0.0.1:/auth",
           "http:///auth",  // no host
           "http://[::1/auth",
           "https://app.example/cb#top",           // a fragment
           "https://me@app.example/cb",            // a user name
           "https://app.example/c b",              // white space
           "https://app.example/cb;script-src *",  // would end the page's form-action
           "https://app.example/cb,x",
           "https://app.example/\"cb",
           "https://app.example/\xc3\xa9",  // not ASCII
           "javascript://alert(1)",
           "data://text/html,x",
           "file:///etc/passwd",
           "Tovalune://auth",  // schemes are written in lower case
           "tovalune:auth",
       }) {
    try {
      // EXPECT_THROW would show only the type of the exception. The message is checked as well,
      // because another bad flag would throw the same type; it has to name this flag and repeat
      // the URI unchanged.
      parse_config({"--data", "/d", "--new-instance", "--redirect-uri", bad}, vars({}));
      ADD_FAILURE() << "taken: " << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("--redirect-uri: the redirect URI \"" + bad))
          << e.what();
    }
  }
}

}  // namespace
}  // namespace tovalune::server
