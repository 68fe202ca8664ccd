/*
 * Checks the grammar rules with tables of sentences. check_turn lists a turn's errors as findings,
 * each with the sentence said, its better form, a reason and a vocabulary entry, and correct_turn
 * gives back the whole turn with its errors fixed. Wrong sentences must give the expected fix
 * first, right ones must give no finding, and rewrites go through check_turn again. Many right
 * sentences lie close to a wrong one, so a rule widened to catch more is held back by those
 * tables.
 */
#include "coach/rules.h"

#include <gtest/gtest.h>

namespace tovalune::server::coach {
namespace {

// A row of the two error tables. Only the first finding is compared, so when a sentence breaks
// several rules their order matters, and a further finding goes unnoticed.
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
    // Stops the test here, because the lines below read the first finding.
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
  // The first sentence has one error and the second has two.
  std::string turn = "I have 30 years. The people is nice and I am agree.";
  auto findings = check_turn(turn);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].correction.said, "I have 30 years.");
  // Two errors in one sentence make two findings, and both quote the whole sentence as it was
  // said, not a half-fixed one.
  EXPECT_EQ(findings[1].correction.said, "The people is nice and I am agree.");
  EXPECT_EQ(findings[2].correction.said, "The people is nice and I am agree.");
  // Both fixes must land in the same second sentence, and the two sentences are joined again with
  // their space.
  EXPECT_EQ(correct_turn(turn), "I am 30 years old. The people are nice and I agree.");
  // A turn without errors comes back unchanged.
  EXPECT_EQ(correct_turn("Hello there."), "Hello there.");
}

TEST(Rules, FindsTheWiderTableAndRewritesEachRight) {
  const Case cases[] = {
      {"I pretend to travel next year.", "I plan to travel next year.", "fingir"},
      {"Actually I work in a bank.", "Currently I work in a bank.", "atualmente"},
      {"I assisted a movie yesterday.", "I watched a movie yesterday.", "watch"},
      {"Is raining today.", "It is raining today.", "needs a subject"},
      {"I like it, is very hard.", "I like it, it is very hard.", "needs a subject"},
      {"no is my first time here", "no, it is my first time here", "subject"},
      {"how much cost", "how much does it cost", "How much"},
      {"I want go to the beach.", "I want to go to the beach.", "\"to\""},
      {"I rest in the weekend.", "I rest on the weekend.", "on the weekend"},
      {"I arrive in home at six.", "I arrive home at six.", "home"},
      {"I have a car red.", "I have a red car.", "before the thing"},
      {"I see greens cars.", "I see green cars.", "never take -s"},
      {"I live here since two years.", "I live here for two years.", "\"for\""},
      {"Please explain me the rules.", "Please explain to me the rules.", "to someone"},
      {"Can I make a question?", "Can I ask a question?", "ask"},
      {"The people is kind.", "The people are kind.", "plural"},
      {"I have 20 years.", "I am 20 years old.", "you are an age"},
      {"i like very much the brazilian food", "i like the brazilian food very much",
       "after the thing"},
      {"i like very much to dance", "i like to dance very much", "after the thing"},
      {"we have two years in this company", "we have been in this company for two years",
       "been here"},
  };
  for (const auto& c : cases) {
    auto findings = check_turn(c.said);
    ASSERT_FALSE(findings.empty()) << c.said;
    EXPECT_EQ(findings[0].correction.better, c.better) << c.said;
    EXPECT_NE(findings[0].correction.why.find(c.why), std::string::npos) << c.said;
  }
}

// A rewrite is drilled as a card and a practice sentence: it must itself pass every rule.
TEST(Rules, EveryRewritePassesAllTheRules) {
  for (const char* said :
       {"i like very much the brazilian food", "i like very much to dance",
        "I have 30 years. The people is nice and I am agree.", "no is my first time here",
        "how much cost", "what time is the breakfast, is very hard", "I want go home",
        "we have two years in this company", "I have a car red and greens cars",
        "Actually I live here since two years.", "I pretend to study in the weekend."}) {
    std::string better = correct_turn(said);
    // Without this, a sentence that no rule touches would pass the check below for nothing.
    EXPECT_NE(better, said) << said;
    auto again = check_turn(better);
    EXPECT_TRUE(again.empty()) << said << " became " << better << ", which still gives "
                               << (again.empty() ? "" : again[0].correction.better);
  }
}

TEST(Rules, LeavesTheRightFormsOfTheWiderTableAlone) {
  // Each is a right form near a rule of the wider table. "10 years of experience" and "two years
  // left" keep "have", "since 2020" names a point in time and not a length, "and is very cheap"
  // shares the subject before it, and in "painted the car red" the colour is the result, so it
  // stays behind the thing.
  for (const char* fine : {"i have 10 years of experience in sales",
                           "I have two years left to pay.",
                           "We have been in this company for two years.",
                           "I like the brazilian food very much.",
                           "I like to dance very much.",
                           "Actually, I work in a bank.",
                           "I pretend to be a lion.",
                           "I watched a movie.",
                           "I want to go.",
                           "I rest on the weekend.",
                           "I arrive home at six.",
                           "I arrive in London at six.",
                           "I have a red car.",
                           "I see green cars.",
                           "I have lived here since 2020.",
                           "I live here for two years.",
                           "How much does it cost?",
                           "No, it is my first time here.",
                           "It is very hard.",
                           "Is it raining?",
                           "The food is good and is very cheap.",
                           "Can you explain it to me?",
                           "I painted the car red.",
                           "I want a coffee."}) {
    auto findings = check_turn(fine);
    EXPECT_TRUE(findings.empty()) << fine << " gave: "
                                  << (findings.empty() ? "" : findings[0].correction.better);
  }
}

}  // namespace
}  // namespace tovalune::server::coach
