#include "coach/rules.h"

#include <gtest/gtest.h>

namespace tovalune::server::coach {
namespace {

struct Case {
  const char* said;
  const char* better;  // the fixed sentence of the first finding
  const char* why;     // a piece of its reason
};

TEST(Rules, FindsTheCommonErrorsOfBrazilianLearners) {
  const Case cases[] = {
      {"I have 20 years.", "I am 20 years old.", "you are an age"},
      {"i have twenty five years old", "i am twenty five years old", "you are an age"},
      {"My sister has 12 years.", "My sister is 12 years old.", "you are an age"},
      {"I am agree with you.", "I agree with you.", "is a verb"},
      {"I'm not agree.", "I don't agree.", "is a verb"},
      {"The people is very friendly.", "The people are very friendly.", "plural"},
      {"Is very good.", "It is very good.", "needs a subject"},
      {"Have many people here.", "There are many people here.", "there are"},
      {"In my city there have a big park.", "In my city there is a big park.", "there is"},
      {"Where you live?", "Where do you live?", "\"do\""},
      {"What time you open?", "What time do you open?", "\"do\""},
      {"Where she works?", "Where does she work?", "\"does\""},
      {"You like pizza?", "Do you like pizza?", "\"do\""},
      {"I like very much the music.", "I like the music very much.", "after the thing"},
      {"I am with hunger.", "I am hungry.", "hungry"},
      {"She have two brothers.", "She has two brothers.", "takes -s"},
      {"I go to home at six.", "I go home at six.", "no \"to\""},
      {"Can you explain me?", "Can you explain to me?", "to someone"},
      {"The bus is more cheap.", "The bus is cheaper.", "-er"},
      {"I didn't went to school.", "I didn't go to school.", "base form"},
      {"It depends of the weather.", "It depends on the weather.", "depend on"},
      {"She is married with a doctor.", "She is married to a doctor.", "married to"},
      {"How much people live here?", "How many people live here?", "how many"},
      {"Can I make a question?", "Can I ask a question?", "ask"},
      {"I need some informations.", "I need some information.", "no plural"},
      {"The life is beautiful.", "Life is beautiful.", "no \"the\""},
  };
  for (const auto& c : cases) {
    auto findings = check_turn(c.said);
    ASSERT_FALSE(findings.empty()) << c.said;
    EXPECT_EQ(findings[0].correction.said, c.said);
    EXPECT_EQ(findings[0].correction.better, c.better);
    EXPECT_NE(findings[0].correction.why.find(c.why), std::string::npos) << c.said;
    EXPECT_FALSE(findings[0].vocabulary.term.empty());
  }
}

TEST(Rules, LeavesCorrectEnglishAlone) {
  for (const char* fine :
       {"I am 20 years old.", "I agree.", "People are nice here.", "Is it far from here?",
        "Is the train late?", "Where do you live?", "What do you like?", "Does he have a car?",
        "She can have a cake.", "There is a big park.", "I like music very much.", "I go home.",
        "Do you like pizza?", "I know where you live.", "It depends on you.", "I think in English.",
        "Have you ever been to London?", "What do you do?", "I have two sisters."}) {
    auto findings = check_turn(fine);
    EXPECT_TRUE(findings.empty()) << fine << " gave: "
                                  << (findings.empty() ? "" : findings[0].correction.better);
  }
}

TEST(Rules, FindsEachErrorOfATurnAndFixesThemAll) {
  std::string turn = "I have 30 years. The people is nice and I am agree.";
  auto findings = check_turn(turn);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].correction.said, "I have 30 years.");
  EXPECT_EQ(findings[1].correction.said, "The people is nice and I am agree.");
  EXPECT_EQ(findings[2].correction.said, "The people is nice and I am agree.");
  EXPECT_EQ(correct_turn(turn), "I am 30 years old. The people are nice and I agree.");
  EXPECT_EQ(correct_turn("Hello there."), "Hello there.");
}

}  // namespace
}  // namespace tovalune::server::coach
