#include "config.h"

#include <gtest/gtest.h>

#include <map>

namespace tovalune::server {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(Config, FlagsWinOverEnvironment) {
  Config c = parse_config({"--listen", "127.0.0.1:9999", "--data", "/tmp/d", "--speaker", "off"},
                          env_of({{"TOVALUNE_LISTEN", "0.0.0.0:1"},
                                  {"TOVALUNE_SPEAKER", "espeak"},
                                  {"TOVALUNE_LISTENER", "off"}}));
  EXPECT_EQ(c.listen, "127.0.0.1:9999");
  EXPECT_EQ(c.data, "/tmp/d");
  EXPECT_EQ(c.speaker, "off");
  EXPECT_EQ(c.listener, "off");
  EXPECT_EQ(c.coach_mode(), "offline");
  EXPECT_EQ(c.workers, 0u);
  EXPECT_EQ(
      parse_config({"--data", "/d", "--workers", "3"}, env_of({{"TOVALUNE_WORKERS", "9"}})).workers,
      3u);
  EXPECT_EQ(parse_config({"--data", "/d"}, env_of({{"TOVALUNE_WORKERS", "9"}})).workers, 9u);
}

TEST(Config, DataFolderDefaultsToXdgDataHome) {
  EXPECT_EQ(parse_config({}, env_of({{"XDG_DATA_HOME", "/x"}})).data, "/x/tovalune-server");
  EXPECT_EQ(parse_config({}, env_of({{"HOME", "/h"}})).data, "/h/.local/share/tovalune-server");
  EXPECT_THROW(parse_config({}, env_of({})), std::invalid_argument);
}

TEST(Config, CoachKeyComesFromTheEnvironmentAndIsNeverPrinted) {
  Config c = parse_config({"--data", "/d", "--coach-url", "http://127.0.0.1:1/v1"},
                          env_of({{"TOVALUNE_COACH_KEY", "sk-very-secret"}}));
  EXPECT_EQ(c.coach_mode(), "upstream");
  EXPECT_EQ(c.coach_key, "sk-very-secret");
  std::string printed = describe(c);
  EXPECT_EQ(printed.find("sk-very-secret"), std::string::npos);
  EXPECT_NE(printed.find("key set"), std::string::npos);
  EXPECT_THROW(parse_config({"--data", "/d", "--coach-key", "x"}, env_of({})),
               std::invalid_argument);
}

TEST(Config, ACoachUrlsUserAndPasswordAreNeverPrinted) {
  Config c = parse_config(
      {"--data", "/d", "--coach-url", "https://ann:hunter2@llm.example:8443/v1"}, env_of({}));
  std::string printed = describe(c);
  EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("ann"), std::string::npos) << printed;
  EXPECT_NE(printed.find("https://***@llm.example:8443/v1"), std::string::npos) << printed;
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:1/v1", "http://127.0.0.1:1/v1"},
      {"http://u@h/v1?x=a@b", "http://***@h/v1?x=a@b"},
      {"http://u:p@w@h", "http://***@h"},
      {"http://h/p@q", "http://h/p@q"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(url_for_display(url), shown) << url;
}

TEST(Config, RefusesBadChoices) {
  const std::vector<std::vector<std::string>> bad = {{"--speaker", "festival"},
                                                     {"--workers", "0"},
                                                     {"--workers", "65"},
                                                     {"--workers", "four"},
                                                     {"--coach", "magic"},
                                                     {"--coach", "upstream"},
                                                     {"--listen"},
                                                     {"--listeners", "0"},
                                                     {"--listeners", "65"},
                                                     {"--listeners", "4x"},
                                                     {"--listeners", ""},
                                                     {"--prompt-weight", "-3"},
                                                     {"-x"}};
  for (const auto& args : bad) {
    std::vector<std::string> full = args;
    full.insert(full.begin(), {"--data", "/d"});
    EXPECT_THROW(parse_config(full, env_of({})), std::invalid_argument) << args[0];
  }
}

TEST(Config, ListenerSettingsFromFlagsOrEnvironment) {
  Config c = parse_config({"--data", "/d", "--listeners", "3", "--course-sentences", "/c.txt"},
                          env_of({{"TOVALUNE_LISTENERS", "9"}, {"TOVALUNE_PROMPT_WEIGHT", "12"}}));
  EXPECT_EQ(c.listeners, 3);
  EXPECT_EQ(c.prompt_weight, 12);
  EXPECT_EQ(c.course_sentences, "/c.txt");
  Config defaults = parse_config({"--data", "/d"}, env_of({}));
  EXPECT_EQ(defaults.listeners, 0);
  EXPECT_EQ(defaults.prompt_weight, 0);
  EXPECT_EQ(defaults.course_sentences, "");
}

}  // namespace
}  // namespace tovalune::server
