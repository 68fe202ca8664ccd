/*
 * Holds scripted talks with OfflineCoach and checks its replies, help and end report. Each request
 * is a JSON body that parse_coach_body turns into the coach's input, and the talk's progress
 * travels in the body's turns: a learner's turn is added, the coach answers, and the answer goes
 * back in as the tutor's next turn. A reply needs a body that ends on the learner, while help also
 * takes one that ends on the tutor. Free wording is mostly matched by a fragment, but corrections
 * and rewrites are compared whole.
 */
#include "coach/offline_coach.h"

#include <gtest/gtest.h>

#include "coach/rules.h"
#include "test_support.h"

namespace tovalune::server::coach {
namespace {

using nlohmann::json;

// The sports coach of the United States, a character's free talk.
json coach_talk(const std::vector<std::string>& answers) {
  // The goal's part after the colon holds three steps. The opening already asks the first one, so
  // three full answers finish the talk.
  json topic = {
      {"id", "npc-coach"},
      {"title", "A talk with Coach Mike"},
      {"group", "People of the island"},
      {"brief", "You meet Coach Mike on the island."},
      {"opening", "Hey, champ! You look like you play something. What is your sport?"},
      {"goal",
       "Talk about sports and goals: what you play or watch, how you train, and a "
       "goal you have."},
      {"minutes", 4},
      {"character", "Coach Mike. A 55-year-old American football coach with a big voice."}};
  // The tutor's turns are the coach's own replies, as in a real talk.
  json turns = json::array({{{"role", "tutor"}, {"text", topic["opening"]}}});
  // With no level in the body the parser takes B1, and with no travel part the coach has no ticket
  // to give.
  json body = {{"topicId", "npc-coach"}, {"turns", turns}, {"topic", topic}};
  OfflineCoach coach;
  // The coach speaks before each answer but the first, which replies to the opening. The last
  // answer stays without a reply, so the caller can ask for the reply or the report itself. With
  // no answers the body holds the opening alone, which is enough for help.
  for (size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) {
      // At this point the body ends on answer i - 1, as a reply call demands.
      json answer = coach.reply(parse_coach_body(body, CoachCall::reply));
      body["turns"].push_back({{"role", "tutor"}, {"text", answer["reply"]}});
    }
    body["turns"].push_back({{"role", "you"}, {"text", answers[i]}});
  }
  return body;
}

// Steps are the parts of the list after the colon, without the "and" that leads into the last one.
// A goal with no colon, even an empty one, still gives one step.
TEST(OfflineCoach, GoalStepsBecomeOneQuestionEach) {
  EXPECT_EQ(
      goal_steps("Talk about sports and goals: what you play or watch, how you train, and a "
                 "goal you have."),
      (std::vector<std::string>{"what you play or watch", "how you train", "a goal you have"}));
  EXPECT_EQ(goal_steps("Order a meal: a drink and a dish.").size(), 2u);
  EXPECT_EQ(goal_steps("Say hello.").size(), 1u);
  EXPECT_EQ(goal_steps("").size(), 1u);
  // A step is written as an order to the learner and must come out as a question to the learner.
  // "how you train" needs an added "do", "where you are from" only swaps its words, and "say your
  // name" loses its verb and becomes "What is your name?".
  const std::pair<const char*, const char*> questions[] = {
      {"what you play or watch", "What do you play or watch?"},
      {"how you train", "How do you train?"},
      {"say where you want to go", "Where do you want to go?"},
      {"where you are from", "Where are you from?"},
      {"a goal you have", "Tell me about a goal you have."},
      {"ask the price", "What would you like to ask me about the price?"},
      {"choose a seat", "Which seat would you like?"},
      {"pay", "How would you like to pay?"},
      {"talk about your family", "Tell me about your family."},
      {"say your name", "What is your name?"},
      {"say your pump number", "What is your pump number?"},
  };
  for (const auto& [step, question] : questions) EXPECT_EQ(step_question(step), question) << step;
}

// Each round builds the talk anew from all the answers so far. The earlier replies in it come from
// the coach inside coach_talk, so the coach here must read from the turns how far the talk has
// come.
TEST(OfflineCoach, TalksThroughTheGoalOneQuestionAtATimeAndEnds) {
  OfflineCoach coach;
  std::vector<std::string> answers = {"I play football with my friends."};
  json first = coach.reply(parse_coach_body(coach_talk(answers), CoachCall::reply));
  EXPECT_FALSE(first["done"].get<bool>());
  // The opening has asked about the sport, so the first reply goes straight to the second step.
  EXPECT_NE(first["reply"].get<std::string>().find("How do you train?"), std::string::npos);
  std::string line = first["reply"];
  // The reaction to the answer must not bring a question of its own, or the learner would face two
  // at once.
  EXPECT_EQ(std::count(line.begin(), line.end(), '?'), 1) << line;
  EXPECT_TRUE(first["corrections"].empty());

  answers.push_back("I have 20 years and I train three days a week.");
  json second = coach.reply(parse_coach_body(coach_talk(answers), CoachCall::reply));
  EXPECT_FALSE(second["done"].get<bool>());
  // An assert, since the next line reads the first entry. Only the age is wrong: the rest of the
  // sentence comes back as it was said.
  ASSERT_EQ(second["corrections"].size(), 1u);
  EXPECT_EQ(second["corrections"][0]["better"], "I am 20 years old and I train three days a week.");
  // An error does not hold up the talk: the reply that carries the correction also asks the next
  // step.
  EXPECT_NE(second["reply"].get<std::string>().find("Tell me about a goal you have."),
            std::string::npos);

  answers.push_back("My goal is to run a marathon next year.");
  json third = coach.reply(parse_coach_body(coach_talk(answers), CoachCall::reply));
  EXPECT_TRUE(third["done"].get<bool>());
  // The closing line names the subject of the goal, the words between "Talk about" and the colon.
  EXPECT_NE(third["reply"].get<std::string>().find("sports and goals"), std::string::npos);
  EXPECT_FALSE(third.contains("ticket"));
}

// One word does not count as an answer to the step. The coach asks for a full sentence and puts
// the first step's question again, in the step's own wording and not the opening's, instead of
// moving on to training.
TEST(OfflineCoach, AskAgainAfterAOneWordAnswer) {
  OfflineCoach coach;
  json reply = coach.reply(parse_coach_body(coach_talk({"football"}), CoachCall::reply));
  EXPECT_FALSE(reply["done"].get<bool>());
  EXPECT_NE(reply["reply"].get<std::string>().find("full sentence"), std::string::npos);
  EXPECT_NE(reply["reply"].get<std::string>().find("What do you play or watch?"),
            std::string::npos);
}

TEST(OfflineCoach, DeskSellsOnlyTheDestinationsItOffers) {
  OfflineCoach coach;
  struct Case {
    const char* says;
    const char* ticket;  // nullptr: none
  };
  // Letter case does not matter. When two destinations are named, the one said first wins,
  // whatever the order of the options: they list w3 before w1, yet "Farm Island first, then maybe
  // London." gives w1.
  const Case cases[] = {
      {"I would like a ticket to London, please.", "w3"},
      {"i want to go to farm island", "w1"},
      {"Farm Island first, then maybe London.", "w1"},
      {"I want to go to Korea.", nullptr},  // a world the boat does not reach
      {"How much is it?", nullptr},
  };
  for (const auto& c : cases) {
    json reply = coach.reply(parse_coach_body(testing::port_desk_body(c.says), CoachCall::reply));
    // Without a sale the key is absent, not null or empty, and the reply names the places on
    // offer.
    if (c.ticket == nullptr) {
      EXPECT_FALSE(reply.contains("ticket")) << c.says;
      EXPECT_NE(reply["reply"].get<std::string>().find("London or Farm Island"), std::string::npos);
    } else {
      // A missing key reads as an empty text here, so a lost ticket fails the comparison and names
      // the row instead of throwing. A sale also ends the talk.
      EXPECT_EQ(reply.value("ticket", ""), c.ticket) << c.says;
      EXPECT_TRUE(reply["done"].get<bool>());
    }
  }
  // A destination that is named in the topic but not in the options is not sold.
  json body = testing::port_desk_body("A ticket to London, please.");
  // Only Farm Island stays on sale, while London keeps its entry among the topic's tickets.
  body["travel"]["options"] = {"w1"};
  EXPECT_FALSE(coach.reply(parse_coach_body(body, CoachCall::reply)).contains("ticket"));
  // Ticket names come from the request: they are matched as plain words.
  json odd = testing::port_desk_body("a ticket to f(arm please");
  // A lone bracket is an error in a regular expression, so a name put into one unescaped would
  // break the search. The learner types it in lower case, so the match must still ignore case.
  odd["topic"]["tickets"][1]["name"] = "F(arm";
  EXPECT_EQ(coach.reply(parse_coach_body(odd, CoachCall::reply)).value("ticket", ""), "w1");
}

TEST(OfflineCoach, HelpExplainsTheLastLineAndOffersIdeas) {
  OfflineCoach coach;
  // This body ends on the learner's "hello", yet help still explains what the tutor said before
  // it.
  json desk = coach.help(parse_coach_body(testing::port_desk_body("hello"), CoachCall::help));
  EXPECT_NE(desk["meaning"].get<std::string>().find("Old Tom"), std::string::npos);
  // London is also the first of the desk's options.
  EXPECT_EQ(desk["ideas"][0], "I would like a ticket to London, please.");

  json talk = coach_talk({});
  // The opening is the only turn, so changing it sets the line to be explained. It now ends in a
  // yes or no question, and the first idea must open with the matching short answer.
  talk["turns"][0]["text"] = "Nice to meet you! Do you like football?";
  json help = coach.help(parse_coach_body(talk, CoachCall::help));
  EXPECT_NE(help["meaning"].get<std::string>().find("Do you like football?"), std::string::npos);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // "starts with".
  EXPECT_EQ(help["ideas"][0].get<std::string>().rfind("Yes, I do.", 0), 0u);
  EXPECT_GE(help["ideas"].size(), 2u);
}

TEST(OfflineCoach, ReportIsDrawnFromTheErrorsFound) {
  OfflineCoach coach;
  // The first and third answers hold errors and the second is right. The third has two: the age
  // and "the people is".
  json report = coach.report(
      parse_coach_body(coach_talk({"I have 20 years.", "I play football every day with my friends.",
                                   "My brother has 15 years and the people is nice."}),
                       CoachCall::report));
  // There is one rewrite for each answer, in the order they were given. Right answers are kept
  // too, marked ok, so the index here is the number of the answer.
  ASSERT_EQ(report["rewrites"].size(), 3u);
  EXPECT_FALSE(report["rewrites"][0]["ok"].get<bool>());
  EXPECT_EQ(report["rewrites"][0]["natural"], "I am 20 years old.");
  EXPECT_TRUE(report["rewrites"][1]["ok"].get<bool>());
  EXPECT_EQ(report["rewrites"][2]["natural"],
            "My brother is 15 years old and the people are nice.");
  // Three errors make two patterns, because the age error of the first and third answers is
  // grouped under one name.
  ASSERT_EQ(report["patterns"].size(), 2u);
  EXPECT_EQ(report["patterns"][0]["name"], "Saying your age");  // two examples: listed first
  EXPECT_EQ(report["patterns"][0]["examples"].size(), 2u);
  // The headline counts answers, not errors: the three errors lie in two of the three answers.
  EXPECT_NE(report["headline"].get<std::string>().find("2 of your 3"), std::string::npos);
  // The age error comes twice but adds its vocabulary once.
  EXPECT_EQ(report["vocabulary"].size(), 2u);
  EXPECT_EQ(report["phrases"][0], "I am 20 years old.");
  // Reading a key that is missing gives null, which is not an array, so this also catches a list
  // that was left out.
  for (const char* list : {"strengths", "patterns", "rewrites", "phrases", "vocabulary"}) {
    EXPECT_TRUE(report[list].is_array()) << list;
  }

  json clean = coach.report(parse_coach_body(coach_talk({"I play football."}), CoachCall::report));
  EXPECT_TRUE(clean["patterns"].empty());
  EXPECT_TRUE(clean["rewrites"][0]["ok"].get<bool>());
}

struct TalkCase {
  const char* id;
  const char* opening;
  const char* goal;
  std::vector<std::string> answers;  // one per step the opening does not already ask
};

// Starts a talk that has only the tutor's opening. A learner's turn must be added before the body
// can be parsed for a reply.
json topic_body(const TalkCase& c) {
  json topic = {{"id", c.id}, {"title", c.id}, {"opening", c.opening}, {"goal", c.goal}};
  return {{"topicId", c.id},
          {"turns", json::array({{{"role", "tutor"}, {"text", c.opening}}})},
          {"topic", topic}};
}

// Holds a whole talk as a learner would, feeding each reply back as the tutor's turn.
std::vector<json> hold_talk(json& body, const std::vector<std::string>& answers) {
  // The body is changed in place: it grows by two turns for each answer and ends on the tutor. The
  // caller can pass it on to help or report, or call again with more answers to go on with the
  // same talk.
  OfflineCoach coach;
  std::vector<json> replies;
  for (const auto& a : answers) {
    body["turns"].push_back({{"role", "you"}, {"text", a}});
    json r = coach.reply(parse_coach_body(body, CoachCall::reply));
    // The whole reply is kept for the checks, with its done flag and corrections. The body gets
    // only the text.
    replies.push_back(r);
    body["turns"].push_back({{"role", "tutor"}, {"text", r["reply"]}});
  }
  return replies;
}

TEST(OfflineCoach, HoldsAWholeTalkForATopicOfEveryGroup) {
  // The number of answers depends on the opening. "motel" has three steps and an opening that asks
  // none of them, so it takes four answers; "uk-border" also has three, but its opening asks how
  // long the stay is, so three are enough.
  const TalkCase cases[] = {
      {"never-inn",
       "Good evening, and welcome to the Sleepy Dragon! Have you ever stayed with us before?",
       "Get a room: say how many nights, ask the price and what time breakfast is, and tell "
       "about one problem in the room.",
       {"No, it is my first time here.", "Two nights, please.", "How much is it?",
        "The shower in my room is cold."}},
      {"farm-visit",
       "Howdy, friend! Welcome to my farm. Which animal do you want to see first?",
       "Visit the farm: say which animal you like, ask what it eats, and say if you want to help.",
       {"I like the cows a lot.", "What does it eat?", "Yes, I want to help you."}},
      {"standup",
       "Good morning! So, what did you work on yesterday?",
       "Say what you did yesterday, what you do today, and what blocks you.",
       {"I fixed the login page yesterday.", "Today I write the tests.",
        "The slow server blocks me."}},
      {"cafe",
       "Hi there! What can I get for you today?",
       "Order at the café: say what you want to drink, choose the size, and ask the price.",
       {"Good morning to you.", "I want a latte, please.", "A large one.", "How much is it?"}},
      {"uk-border",
       "Good afternoon. May I see your passport, please? How long are you staying in the UK?",
       "Say how long you stay, where you sleep, and what you want to see in London.",
       {"I am staying for two weeks.", "I sleep in a hotel in Camden.",
        "I want to see the big museums."}},
      {"motel",
       "Evening. Looking for a room?",
       "Get a room: say how many nights, ask the price, and ask about the wifi.",
       {"Yes, I need a room.", "Three nights.", "How much is it per night?",
        "Is there wifi in the room?"}},
      {"korean-bbq",
       "Welcome! How many people are you?",
       "Have barbecue: say how many people, order the meat, and ask how to eat it.",
       {"We are four people.", "We want the pork, please.", "How do we eat it?"}},
      {"npc-jackson",
       "Hey, champ! You look like you play something. What is your sport?",
       "Talk about sports and goals: what you play or watch, how you train, and a goal you have.",
       {"I play volleyball on the beach.", "I train three days a week.",
        "My goal is to play in a team."}},
  };
  OfflineCoach coach;
  for (const auto& c : cases) {
    json body = topic_body(c);
    std::vector<json> replies = hold_talk(body, c.answers);
    std::vector<std::string> steps = goal_steps(c.goal);
    // Leaves out the last reply, the only one that may end the talk. The answers are right
    // English, so a correction here would be a false alarm.
    for (size_t i = 0; i + 1 < replies.size(); ++i) {
      EXPECT_FALSE(replies[i]["done"].get<bool>()) << c.id << " answer " << i;
      EXPECT_TRUE(replies[i]["corrections"].empty()) << c.id << " answer " << i;
      EXPECT_FALSE(replies[i].contains("ticket")) << c.id;
    }
    EXPECT_TRUE(replies.back()["done"].get<bool>()) << c.id << ": " << replies.back()["reply"];
    // Every step was asked by the tutor, or by the opening.
    std::string asked = c.opening;
    // The opening and all replies are joined into one text, so a step may be asked at any point of
    // the talk.
    for (const auto& r : replies) asked += " " + r["reply"].get<std::string>();
    // Starts at the second step, because an opening may ask the first in its own words: "What is
    // your sport?" stands for "What do you play or watch?".
    for (size_t j = 1; j < steps.size(); ++j) {
      EXPECT_NE(asked.find(step_question(steps[j])), std::string::npos) << c.id << " " << steps[j];
    }
    json report = coach.report(parse_coach_body(body, CoachCall::report));
    // The list is searched as one text, so the praise may stand in any of its entries.
    EXPECT_NE(report["strengths"].dump().find("every step of the goal"), std::string::npos) << c.id;
  }
}

// The opposite of the talks above: each answer has an error, and there are too few of them to
// finish the goal. The coach must neither close early nor praise what was not done.
TEST(OfflineCoach, AsksTheFirstStepAndDoesNotEndBeforeTheSteps) {
  TalkCase inn{
      "never-inn",
      "Good evening, and welcome to the Sleepy Dragon! Have you ever stayed with us "
      "before?",
      "Get a room: say how many nights, ask the price and what time breakfast is, and "
      "tell about one problem in the room.",
      {"no is my first time here", "i like very much the dragon on the roof", "how much cost"}};
  json body = topic_body(inn);
  std::vector<json> replies = hold_talk(body, inn.answers);
  // The opening asks about earlier stays, which is no step of the goal, so the first step is still
  // to be asked.
  EXPECT_NE(replies[0]["reply"].get<std::string>().find("How many nights?"), std::string::npos)
      << replies[0]["reply"];
  // The flag and the wording are checked apart, so a closing line cannot slip into a reply that
  // leaves the talk open.
  for (const auto& r : replies) {
    EXPECT_FALSE(r["done"].get<bool>()) << r["reply"];
    EXPECT_EQ(r["reply"].get<std::string>().find("you did it"), std::string::npos);
  }
  OfflineCoach coach;
  json report = coach.report(parse_coach_body(body, CoachCall::report));
  EXPECT_EQ(report["headline"].get<std::string>().find("Clear English"), std::string::npos);
  EXPECT_EQ(report["strengths"].dump().find("every step"), std::string::npos);
  EXPECT_GE(report["patterns"].size(), 2u);
  for (const auto& r : report["rewrites"]) {
    // The rules that found the errors must find none in the rewrites shown to the learner.
    EXPECT_TRUE(check_turn(r["natural"].get<std::string>()).empty()) << r["natural"];
  }
  // "very much" moves behind the whole thing liked, "the dragon on the roof", not just behind "the
  // dragon". The small "i" stays as typed.
  EXPECT_EQ(report["rewrites"][1]["natural"], "i like the dragon on the roof very much");
}

TEST(OfflineCoach, HelpExplainsTheQuestionToAnswerWithIdeasThatAnswerIt) {
  TalkCase inn{"never-inn",
               "Good evening, and welcome to the Sleepy Dragon! Have you ever stayed with us "
               "before?",
               "Get a room: say how many nights, ask the price and what time breakfast is, and "
               "tell about one problem in the room.",
               {"No, never."}};
  json body = topic_body(inn);
  OfflineCoach coach;
  // Called for what it adds to the body; the replies are not needed. The body now ends on the
  // tutor asking for the nights.
  hold_talk(body, inn.answers);
  json nights = coach.help(parse_coach_body(body, CoachCall::help));
  EXPECT_NE(nights["meaning"].get<std::string>().find("How many nights?"), std::string::npos)
      << nights["meaning"];
  EXPECT_EQ(nights["ideas"][0], "Two nights, please.");
  // Goes on with the same talk, so the tutor's last line is now about the price.
  hold_talk(body, {"Two nights, please."});
  json price = coach.help(parse_coach_body(body, CoachCall::help));
  // This step is for the learner to ask, so the idea is itself a question.
  EXPECT_EQ(price["ideas"][0], "How much is it, please?");
  // Ideas must fit the topic: nothing from a sports talk may turn up at the motel or inn.
  EXPECT_EQ(price.dump().find("football"), std::string::npos);
}

TEST(OfflineCoach, ReactsToWhatWasSaid) {
  const std::pair<const char*, const char*> cases[] = {
      {"My name is Bruno and I am new.", "Nice to meet you, Bruno!"},
      {"I like the blue dragon.", "The blue dragon? Nice choice!"},
      {"I come from Recife.", "Recife! How lovely."},
      {"Yes, of course.", "Great!"},
      {"No, not today.", "Oh, okay."},
      {"We stay 3 nights.", "3, got it."},
      {"How much is the room?", "It is twenty dollars."},
  };
  OfflineCoach coach;
  for (const auto& [said, reaction] : cases) {
    json body = topic_body({"motel",
                            "Evening. Looking for a room?",
                            "Get a room: say how many nights, ask the price.",
                            {}});
    body["turns"].push_back({{"role", "you"}, {"text", said}});
    std::string reply = coach.reply(parse_coach_body(body, CoachCall::reply))["reply"];
    // The reaction must open the reply, so that the learner is heard before the next question
    // comes.
    EXPECT_EQ(reply.rfind(reaction, 0), 0u) << said << " gave " << reply;
  }
}

TEST(CoachBody, RefusesMalformedBodies) {
  json good = testing::port_desk_body("hello");
  EXPECT_EQ(parse_coach_body(good, CoachCall::reply).travel->options,
            (std::vector<std::string>{"w3", "w1"}));
  // A missing level is no error, unlike the missing topicId below.
  json no_level = good;
  no_level.erase("level");
  EXPECT_EQ(parse_coach_body(no_level, CoachCall::reply).level, "B1");

  std::vector<std::pair<const char*, json>> bad;
  // Each bad body is a fresh copy of the good one with a single change, so a refusal can only come
  // from that change.
  auto with = [&](const char* name, auto change) {
    json b = good;
    change(b);
    bad.emplace_back(name, b);
  };
  with("no topicId", [](json& b) { b.erase("topicId"); });
  with("topic not an object", [](json& b) { b["topic"] = "cafe"; });
  with("turns not a list", [](json& b) { b["turns"] = json::object(); });
  with("bad role", [](json& b) { b["turns"][1]["role"] = "system"; });
  with("text not a text", [](json& b) { b["turns"][1]["text"] = 5; });
  // Index 1 is the learner's line. Without it the tutor speaks last and there is nothing to reply
  // to.
  with("tutor last", [](json& b) { b["turns"].erase(1); });
  with("options not texts", [](json& b) { b["travel"]["options"] = {1, 2}; });
  with("huge turn", [](json& b) { b["turns"][1]["text"] = std::string(5000, 'a'); });
  for (const auto& [name, body] : bad) {
    // The JSON library's own errors are not of this type, so a wrong type in the body must be
    // caught by the parser's checks and not by a failed conversion.
    EXPECT_THROW(parse_coach_body(body, CoachCall::reply), std::invalid_argument) << name;
  }
  EXPECT_THROW(parse_coach_body(json::array(), CoachCall::help), std::invalid_argument);
}

}  // namespace
}  // namespace tovalune::server::coach
