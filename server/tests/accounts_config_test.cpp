// The account platform's flags: off by default, and no secret through a flag or into the log.
#include <gtest/gtest.h>

#include <map>

#include "config.h"

namespace tovalune::server {
namespace {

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
  EXPECT_EQ(describe(c).find("app@"), std::string::npos);
  EXPECT_NE(describe(c).find("postgresql://db.example"), std::string::npos);

  Config from_env = parse_config(
      {"--data", "/d"},
      vars({{"TOVALUNE_ACCOUNTS", "on"}, {"TOVALUNE_DATABASE", "postgresql://u:pw@h/db"}}));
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
    args.insert(args.begin(), {"--data", "/d"});
    EXPECT_THROW(parse_config(args, vars({})), std::invalid_argument) << args[2] << " " << args[3];
  }
}

}  // namespace
}  // namespace tovalune::server
