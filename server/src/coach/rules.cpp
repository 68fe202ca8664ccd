/*
 * Checks a learner's English against a table of regular-expression rules and rewrites what they
 * match. Both public functions split the text into sentences and put each rule through the same
 * path: a filter on the closing question mark, a replacement of each accepted match, then a second
 * run that rejects unstable results. check_turn tests the rules separately on the sentence as
 * written and collects explanations, while correct_turn feeds one rule's output into the next and
 * returns only the improved text. The table is built on first use and then only read, and its
 * order decides both the order of findings and which rewrite comes first.
 */
#include "coach/rules.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "common/text.h"

namespace tovalune::server::coach {

namespace {

using Fix = std::function<std::optional<std::string>(const std::smatch&)>;

// One row of the table. Rows are filled by position, so a field added or moved here shifts the
// values in the rows below; the two flags come last so that a row can leave them out. Setting both
// flags would make a rule that no sentence can pass.
struct Rule {
  std::string name;
  std::string why;
  std::regex pattern;
  Fix fix;  // the replacement of one match, or nothing when the match is not an error
  // The phrase to learn, its Portuguese counterpart and an example sentence, copied unchanged into
  // each finding of the rule.
  Vocabulary vocabulary;
  bool statements_only = false;  // skip sentences that end with "?"
  bool questions_only = false;   // only sentences that end with "?"
};

// Holds exactly one capturing group, the outer one; the inner groups are (?:…), so a pattern that
// embeds this adds one to the numbers of the groups after it. Short words such as "six" may stand
// before "sixteen" because the patterns want a space next: on "sixteen years" the try with "six"
// fails at "t" and the search moves on.
const std::string kNumber =
    "(\\d+|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[- ](?:one|two|three|four|"
    "five|six|seven|eight|nine))?|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|"
    "thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)";
// A bare list with no parentheses, since it is used in two ways: patterns wrap it in their own
// group, and base_of_third_person splits it at "|". An entry must therefore be a plain lowercase
// word, without regex syntax.
const std::string kBaseVerbs =
    "like|want|live|work|do|go|think|need|eat|drink|study|play|know|mean|prefer|have|say|call|"
    "feel|watch|read|recommend|sell|cost|pay|take|come|get|make|love|see|speak|use|buy|spend|wear|"
    "leave|open|close|start|finish|train|travel";

// Matching ignores case, but the captured text keeps the learner's capitals. That is why the fixes
// call lower() before they compare a group or look it up. A malformed pattern throws
// std::regex_error, which for the table means on the first call of rules().
std::regex re(const std::string& pattern) {
  return std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
}

std::string lower(const std::string& s) { return to_lower(s); }

// The form of "to be" for a subject, present or past.
std::string be_for(const std::string& subject, bool past) {
  // A subject outside the two tests takes the singular, so "my brother" from the age rule gives
  // "is", or "was" in the past.
  std::string s = lower(subject);
  if (s == "i") return past ? "was" : "am";
  if (s == "you" || s == "we" || s == "they") return past ? "were" : "are";
  return past ? "was" : "is";
}

// Expects a lowercase base form. The irregular verbs are looked up first because the spelling
// rules below would get them wrong: "have" would become "haves" and "go" would become "gos".
std::string third_person(const std::string& base) {
  static const std::map<std::string, std::string> irregular = {
      {"have", "has"}, {"do", "does"}, {"go", "goes"}};
  if (auto it = irregular.find(base); it != irregular.end()) return it->second;
  // Only a consonant before the y changes the ending: "study" gives "studies", but "play" has a
  // vowel there and falls through to "plays". The size test keeps the index size() - 2 in range.
  if (base.size() > 1 && base.back() == 'y' && !std::strchr("aeiou", base[base.size() - 2])) {
    return base.substr(0, base.size() - 1) + "ies";
  }
  if (base.ends_with("ch") || base.ends_with("sh") || base.ends_with("s") || base.ends_with("x")) {
    return base + "es";
  }
  return base + "s";
}

// The base verb of a third-person form from the verb list, or nothing.
std::optional<std::string> base_of_third_person(const std::string& word) {
  // Works backwards by building the third person of each listed verb and comparing: "lives" is
  // found when "live" is reached. A base form such as "live", a modal such as "can" or a verb
  // outside the list gives nothing, which the caller takes as "not this error".
  static const std::vector<std::string> bases = split_trimmed(kBaseVerbs, "|");
  std::string w = lower(word);
  for (const auto& base : bases) {
    if (third_person(base) == w) return base;
  }
  return std::nullopt;
}

// The static local is initialised once, even with several threads calling, and the returned
// reference stays valid for the rest of the program's normal run. A new row needs a fix whose
// output its own pattern no longer matches, or fixed_by will drop it.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = [] {
    std::vector<Rule> t;
    t.push_back({"Saying your age",
                 "In English you are an age: say \"I am 20 years old\", not \"I have 20 years\".",
                 // Only when the years end the clause: "I have 10 years of experience" is right.
                 re("\\b(i|you|we|they|he|she|my \\w+)\\s+(have|has|had)\\s+" + kNumber +
                    "\\s+years(?:\\s+old)?(?=\\s*(?:$|[,.!?;]|\\s(?:and|but|now|today)\\b))"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   bool past = lower(m[2]) == "had";
                   return m[1].str() + " " + be_for(m[1], past) + " " + m[3].str() + " years old";
                 },
                 {"to be … years old", "ter … anos", "I am 20 years old."}});
    t.push_back(
        {"\"Agree\" is a verb",
         "\"Agree\" is a verb: say \"I agree\", not \"I am agree\".",
         re("\\b(i|we|they|you|he|she)(?:\\s+(?:am|are|is)|'m|'re|'s)\\s+(not\\s+)?"
            "(agree|disagree)\\b"),
         [](const std::smatch& m) -> std::optional<std::string> {
           // In the negative the -s moves to the helper and the verb stays bare: "she is not
           // agree" becomes "she doesn't agree", while "she is agree" becomes "she agrees".
           std::string s = lower(m[1]);
           bool third = s == "he" || s == "she";
           if (m[2].matched) return m[1].str() + (third ? " doesn't " : " don't ") + m[3].str();
           return m[1].str() + " " + m[3].str() + (third ? "s" : "");
         },
         {"I agree / I don't agree", "eu concordo / eu não concordo", "I agree with you."}});
    t.push_back({"\"People\" is plural",
                 "\"People\" is plural: say \"people are\" and \"people have\".",
                 re("\\bpeople\\s+(is|was|has)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   std::string v = lower(m[1]);
                   return "people " + std::string(v == "is" ? "are" : v == "was" ? "were" : "have");
                 },
                 {"people are", "as pessoas são / estão", "People are very friendly here."}});
    // Group 1 holds what comes before the verb, with its spaces, and is written back as it was:
    // "because is cheap" becomes "because it is cheap". The rule is for statements only, since "Is
    // good?" has the word order of a question.
    t.push_back(
        {"A sentence needs a subject",
         "An English sentence needs a subject: say \"It is very good\", not \"Is very good\".",
         // At the start of a sentence, after a comma or after "because".
         re("(^|,\\s*|\\bbecause\\s+)(is|was)\\s+(very|so|too|really|good|bad|nice|great|beautiful|"
            "cold|hot|"
            "possible|impossible|important|difficult|hard|easy|expensive|cheap|far|near|late|"
            "early|fun|boring|true|ok|okay|raining|sunny|delicious|interesting|amazing|"
            "perfect)\\b"),
         [](const std::smatch& m) -> std::optional<std::string> {
           return m[1].str() + "it " + lower(m[2]) + " " + m[3].str();
         },
         {"it is …", "é … (com sujeito: it)", "It is very good."},
         true});
    // Anchored to the start, because "have" after a subject is ordinary possession. "Have many
    // people here." becomes "There are many people here."; apply restores the capital.
    t.push_back({"\"There is\" and \"there are\"",
                 "To say that something exists, use \"there is\" or \"there are\", not \"have\".",
                 re("^(have|has)\\s+(a|an|many|much|some|no|lots of|a lot of|\\d+)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   std::string d = lower(m[2]);
                   bool one = d == "a" || d == "an" || d == "much";
                   return std::string(one ? "there is " : "there are ") + m[2].str();
                 },
                 {"there is / there are", "tem / há", "There are many people here."},
                 true});
    t.push_back({"\"There is\" and \"there are\"",
                 "To say that something exists, use \"there is\" or \"there are\", not \"have\".",
                 re("\\bthere\\s+(have|has)\\s+([\\w']+)"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   std::string next = lower(m[2]);
                   // The word after the verb decides between singular and plural, as the learner's
                   // have or has is no sure guide. "there have a bus" becomes "there is a bus",
                   // and "there have two buses" becomes "there are two buses".
                   bool one = next == "a" || next == "an" || next == "much" || next == "one" ||
                              (lower(m[1]) == "has" && next != "many" && next != "some");
                   return std::string(one ? "there is " : "there are ") + m[2].str();
                 },
                 {"there is / there are", "tem / há", "There are many people here."}});
    // The forms "which \w+" and "what \w+" let a noun follow the question word: "What music you
    // like?" becomes "What music do you like?".
    t.push_back({"Questions need \"do\"",
                 "Questions in the present need \"do\" or \"does\": \"Where do you live?\", not "
                 "\"Where you live?\".",
                 re("^(where|what|when|why|how|which \\w+|what \\w+)\\s+(you|they|we)\\s+(" +
                    kBaseVerbs + ")\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // The same "what \w+" also takes in a helper verb, so in "What do you like?"
                   // group 1 is "What do". This test spots that correct question and declines the
                   // match; without it the result would be "What do do you like?".
                   static const std::regex asked =
                       re("^\\w+ (do|does|did|can|could|will|would|should|are|were|is|was)$");
                   if (std::regex_match(m[1].str(), asked)) return std::nullopt;
                   return m[1].str() + " do " + m[2].str() + " " + m[3].str();
                 },
                 {"Where do you …?", "Onde você …?", "Where do you live?"}});
    t.push_back({"Questions need \"do\"",
                 "Questions in the present need \"do\" or \"does\": \"Where does she live?\", not "
                 "\"Where she lives?\".",
                 re("^(where|what|when|why|how)\\s+(he|she)\\s+(\\w+)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // The third word may be anything, so the lookup does the filtering: "Where she
                   // lives?" gives "live" and becomes "Where does she live?", whereas "Where she
                   // can" finds no base and is left alone.
                   auto base = base_of_third_person(m[3]);
                   if (!base) return std::nullopt;
                   return m[1].str() + " does " + m[2].str() + " " + *base;
                 },
                 {"Where does he …?", "Onde ele …?", "Where does he work?"}});
    // Restricted to questions, because "You like pizza." is a correct statement and only the
    // question mark makes the missing "do" an error.
    t.push_back({"Questions need \"do\"",
                 "Yes-or-no questions start with \"do\": \"Do you like pizza?\", not \"You like "
                 "pizza?\".",
                 re("^(you|they|we)\\s+(" + kBaseVerbs + ")\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // The subject is lowered since it no longer opens the sentence; apply moves the
                   // capital to the new first word, so "You like pizza?" becomes "Do you like
                   // pizza?".
                   return "do " + lower(m[1]) + " " + m[2].str();
                 },
                 {"Do you …?", "Você …?", "Do you like pizza?"},
                 false,
                 true});
    t.push_back({"Where \"very much\" goes",
                 "\"Very much\" goes after the thing you like: \"I like music very much\".",
                 // The whole thing liked moves before "very much", up to the end of its clause.
                 re("\\b(like|love|enjoy|liked|loved|enjoyed)\\s+very\\s+much\\s+([\\w' ]+?)"
                    "(?=\\s*(?:$|[,.!?;]|\\s(?:because|but|and|when)\\b))"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return m[1].str() + " " + m[2].str() + " very much";
                 },
                 {"I like it very much", "eu gosto muito disso", "I like this city very much."}});
    t.push_back({"Hungry, thirsty, cold",
                 "Say \"I am hungry\", not \"I am with hunger\" (\"estou com fome\").",
                 re("\\b(i|we|they|you|he|she)(\\s+(?:am|are|is)|'m|'re|'s)\\s+with\\s+(hunger|"
                    "hungry|thirst|thirsty|cold|fear|sleep|sleepy)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // Each word the pattern accepts needs a lowercase key here, because at() throws
                   // std::out_of_range on a missing one. The same holds for the comparative,
                   // past-tense and "watch" maps further down: extend pattern and map together.
                   static const std::map<std::string, std::string> adjective = {
                       {"hunger", "hungry"},   {"hungry", "hungry"}, {"thirst", "thirsty"},
                       {"thirsty", "thirsty"}, {"cold", "cold"},     {"fear", "scared"},
                       {"sleep", "sleepy"},    {"sleepy", "sleepy"}};
                   return m[1].str() + m[2].str() + " " + adjective.at(lower(m[3]));
                 },
                 {"to be hungry", "estar com fome", "I am hungry."}});
    t.push_back({"He has, she has",
                 "With he, she and it the verb takes -s: \"she has\", not \"she have\".",
                 re("(\\b[\\w']+\\s+)?\\b(he|she|it)\\s+have\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // "have" is right after a helper, as in "Does she have", so the pattern also
                   // captures the word before the pronoun and this test declines the match. When
                   // there is no such word, group 1 is empty and adds nothing to the result.
                   static const std::regex helper =
                       re("^(does|did|doesn't|didn't|can|could|will|would|should|must|may|might|"
                          "to)\\s+$");
                   if (m[1].matched && std::regex_match(m[1].str(), helper)) return std::nullopt;
                   return m[1].str() + m[2].str() + " has";
                 },
                 {"he has", "ele tem", "She has two brothers."}});
    t.push_back(
        {"Going home",
         "With \"home\" there is no \"to\": \"I go home\".",
         re("\\b(go|goes|going|went|come|comes|coming|came|get|got|arrive|arrived)\\s+to\\s+"
            "home\\b"),
         [](const std::smatch& m) -> std::optional<std::string> { return m[1].str() + " home"; },
         {"go home", "ir para casa", "I go home at six."}});
    t.push_back({"Explain to me",
                 "You explain something to someone: \"Can you explain to me?\".",
                 re("\\bexplain\\s+(me|us|him|her|them)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return "explain to " + m[1].str();
                 },
                 {"explain to me", "me explicar", "Can you explain it to me?"}});
    t.push_back({"Short adjectives take -er",
                 "Short adjectives take -er: \"cheaper\", not \"more cheap\"; \"good\" becomes "
                 "\"better\".",
                 re("\\bmore\\s+(good|bad|big|small|cheap|fast|old|young|tall|easy|happy|nice|hot|"
                    "cold|long|short|near|far)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   static const std::map<std::string, std::string> comparative = {
                       {"good", "better"},   {"bad", "worse"},     {"big", "bigger"},
                       {"small", "smaller"}, {"cheap", "cheaper"}, {"fast", "faster"},
                       {"old", "older"},     {"young", "younger"}, {"tall", "taller"},
                       {"easy", "easier"},   {"happy", "happier"}, {"nice", "nicer"},
                       {"hot", "hotter"},    {"cold", "colder"},   {"long", "longer"},
                       {"short", "shorter"}, {"near", "nearer"},   {"far", "farther"}};
                   return comparative.at(lower(m[1]));
                 },
                 {"cheaper, better", "mais barato, melhor", "The bus is cheaper than the train."}});
    t.push_back({"After \"did not\"",
                 "After \"did not\" the verb stays in its base form: \"I didn't go\".",
                 re("\\b(didn't|did not|didnt)\\s+(went|saw|did|had|ate|came|made|took|bought|got|"
                    "gave|knew|thought|said|wanted|liked|worked|played|lived|visited|studied)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   static const std::map<std::string, std::string> base = {
                       {"went", "go"},       {"saw", "see"},       {"did", "do"},
                       {"had", "have"},      {"ate", "eat"},       {"came", "come"},
                       {"made", "make"},     {"took", "take"},     {"bought", "buy"},
                       {"got", "get"},       {"gave", "give"},     {"knew", "know"},
                       {"thought", "think"}, {"said", "say"},      {"wanted", "want"},
                       {"liked", "like"},    {"worked", "work"},   {"played", "play"},
                       {"lived", "live"},    {"visited", "visit"}, {"studied", "study"}};
                   return m[1].str() + " " + base.at(lower(m[2]));
                 },
                 {"I didn't go", "eu não fui", "I didn't go to the party."}});
    t.push_back(
        {"Depend on",
         "We say \"depend on\" (\"depender de\").",
         re("\\b(depend|depends|depending)\\s+of\\b"),
         [](const std::smatch& m) -> std::optional<std::string> { return m[1].str() + " on"; },
         {"it depends on", "depende de", "It depends on the weather."}});
    t.push_back({"Married to",
                 "You are married to someone (\"casado com\").",
                 re("\\bmarried\\s+with\\b"),
                 [](const std::smatch&) -> std::optional<std::string> { return "married to"; },
                 {"married to", "casado com", "She is married to a doctor."}});
    t.push_back({"How many",
                 "Use \"how many\" with things you can count.",
                 re("\\bhow\\s+much\\s+(people|years|days|times|friends|brothers|sisters|children|"
                    "kids|hours|tickets|bags|books|countries)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return "how many " + m[1].str();
                 },
                 {"how many", "quantos", "How many tickets do you need?"}});
    t.push_back(
        {"Ask a question",
         "You \"ask\" a question (\"fazer uma pergunta\").",
         re("\\b(make|made|making|do|did)\\s+a\\s+question\\b"),
         [](const std::smatch& m) -> std::optional<std::string> {
           std::string v = lower(m[1]);
           // The tense of the wrong verb carries over: "made" and "did" give "asked", "making"
           // gives "asking", and "make" and "do" give "ask".
           std::string ask = v == "made" || v == "did" ? "asked" : v == "making" ? "asking" : "ask";
           return ask + " a question";
         },
         {"to ask a question", "fazer uma pergunta", "Can I ask a question?"}});
    t.push_back({"Words with no plural",
                 "\"Information\", \"advice\", \"luggage\" and \"homework\" have no plural.",
                 re("\\b(informations|advices|furnitures|homeworks|luggages|baggages|peoples)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // Cutting the last letter works because each word in the pattern is its
                   // singular plus one "s". A plural formed in another way can't be added to this
                   // rule.
                   std::string w = m[1].str();
                   return w.substr(0, w.size() - 1);
                 },
                 {"information", "informação / informações", "I need some information."}});
    t.push_back({"General ideas take no \"the\"",
                 "General ideas take no \"the\": \"Life is good\".",
                 re("^the\\s+(life|nature|love|money|time)\\s+(is|was)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return m[1].str() + " " + m[2].str();
                 },
                 {"life is …", "a vida é …", "Life is beautiful."}});
    t.push_back({"Time in a place",
                 "For time in a job or a place, say \"we have been here for two years\".",
                 re("\\b(i|you|we|they)\\s+have\\s+" + kNumber +
                    "\\s+(years?|months?)\\s+(in|at)\\s+(this|the|my|our|your|their)\\s+(\\w+)"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return m[1].str() + " have been " + m[4].str() + " " + m[5].str() + " " +
                          m[6].str() + " for " + m[2].str() + " " + m[3].str();
                 },
                 {"to have been somewhere for …", "estar em algum lugar há …",
                  "We have been in this company for two years."}});
    // The substr call removes the outer parentheses of kNumber so that "a" and "an" can join its
    // alternatives inside a single group. It relies on those being the first and last characters
    // of the constant. A unit of time must follow, so "since 2020" isn't touched.
    t.push_back({"\"Since\" and \"for\"",
                 "Use \"for\" with a length of time: \"for two years\"; \"since\" takes a start: "
                 "\"since 2020\".",
                 re("\\bsince\\s+(" + kNumber.substr(1, kNumber.size() - 2) +
                    "|a|an)\\s+(years?|months?|weeks?|days?|hours?)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return "for " + m[1].str() + " " + m[2].str();
                 },
                 {"for two years", "há dois anos", "I have lived here for two years."}});
    t.push_back({"\"Pretend\" is a false friend",
                 "\"Pretend\" means \"fingir\"; for \"pretender\" say \"intend\" or \"plan\".",
                 re("\\b(i|we|they|you)\\s+(pretend)\\s+to\\s+(travel|go|visit|study|work|live|buy|"
                    "stay|move|learn|come|return|open|start)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return m[1].str() + " plan to " + m[3].str();
                 },
                 {"to plan to", "pretender (fazer algo)", "I plan to travel next year."}});
    t.push_back({"\"Actually\" is a false friend",
                 "\"Actually\" means \"na verdade\"; for \"atualmente\" say \"currently\" or "
                 "\"now\".",
                 re("^actually\\s+(i|we|they|he|she)\\s+(live|lives|work|works|study|studies|am|"
                    "is|are)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   return "currently " + m[1].str() + " " + m[2].str();
                 },
                 {"currently", "atualmente", "Currently I work in a bank."}});
    t.push_back({"\"Assist\" is a false friend",
                 "\"Assist\" means \"ajudar\"; for \"assistir\" say \"watch\".",
                 re("\\b(assist|assisted|assisting|assists)\\s+(?:to\\s+)?((?:a|the|my|your|"
                    "this|that)\\s+)?(movie|film|game|match|show|series|tv|television|video|"
                    "concert|play)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   static const std::map<std::string, std::string> watch = {
                       {"assist", "watch"},
                       {"assisted", "watched"},
                       {"assisting", "watching"},
                       {"assists", "watches"}};
                   return watch.at(lower(m[1])) + " " + m[2].str() + m[3].str();
                 },
                 {"to watch", "assistir", "I watched a good movie."}});
    t.push_back(
        {"On the weekend",
         "We say \"on the weekend\" or \"at the weekend\", not \"in the weekend\".",
         re("\\bin\\s+the\\s+(weekend|weekends)\\b"),
         [](const std::smatch& m) -> std::optional<std::string> { return "on the " + m[1].str(); },
         {"on the weekend", "no fim de semana", "I rest on the weekend."}});
    t.push_back(
        {"Going home",
         "With \"home\" there is no \"in\" or \"to\": \"I arrive home\".",
         re("\\b(arrive|arrives|arrived|arriving|get|got|come|came|go|went)\\s+(?:in|at)\\s+"
            "home\\b"),
         [](const std::smatch& m) -> std::optional<std::string> { return m[1].str() + " home"; },
         {"arrive home", "chegar em casa", "I arrive home at seven."}});
    t.push_back({"Adjectives have no plural",
                 "Adjectives never take -s: \"green cars\", not \"greens cars\".",
                 re("\\b(greens|blues|reds|yellows|blacks|whites|browns|pinks|bigs|smalls|"
                    "beautifuls|expensives|cheaps|youngs|talls|importants|differents|"
                    "interestings|nices|goods|bads)\\s+(\\w+s|people|children|men|women)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   // As with the plural nouns above, each listed form ends in an added "s", and
                   // dropping it gives the adjective: "greens cars" becomes "green cars".
                   std::string adjective = m[1].str();
                   return adjective.substr(0, adjective.size() - 1) + " " + m[2].str();
                 },
                 {"green cars", "carros verdes", "I like green cars."}});
    t.push_back({"The adjective comes first",
                 "In English the adjective comes before the thing: \"a red car\".",
                 re("\\b(a|an)\\s+(car|house|dress|shirt|book|dog|cat|bag|room|city|ball|hat|"
                    "phone|bike|table|box)\\s+(red|blue|green|yellow|black|white|big|small|new|"
                    "old|beautiful|nice|cheap|expensive|little|pretty)\\b"),
                 [](const std::smatch& m) -> std::optional<std::string> {
                   std::string adjective = m[3].str();
                   // The article now stands before the adjective instead of the noun, so it is
                   // chosen afresh from the adjective's first letter: "a car old" becomes "an old
                   // car". A capital on the old article is carried over to the new one.
                   bool vowel = std::strchr("aeiouAEIOU", adjective[0]) != nullptr;
                   std::string article = vowel ? "an" : "a";
                   if (std::isupper(static_cast<unsigned char>(m[1].str()[0])))
                     article[0] = static_cast<char>(std::toupper(article[0]));
                   return article + " " + adjective + " " + m[2].str();
                 },
                 {"a red car", "um carro vermelho", "I have a red car."}});
    t.push_back(
        {"\"To\" before a second verb",
         "After \"want\", \"need\" and \"like\" the next verb takes \"to\": \"I want to "
         "go\".",
         re("\\b(want|wants|wanted|need|needs|needed|would like|hope|hopes|plan|plans|"
            "decided|try|tried)\\s+(go|eat|see|buy|visit|travel|learn|work|study|know|be|"
            "have|do|make|drink|live|play|speak|talk|come|stay|sleep|pay|ask|book|rent)\\b"),
         [](const std::smatch& m) -> std::optional<std::string> {
           return m[1].str() + " to " + m[2].str();
         },
         {"want to go", "querer ir", "I want to go to the beach."}});
    t.push_back(
        {"Asking the price",
         "To ask a price say \"How much does it cost?\" or \"How much is it?\".",
         re("^how\\s+much\\s+(cost|costs)\\b"),
         [](const std::smatch&) -> std::optional<std::string> { return "how much does it cost"; },
         {"How much does it cost?", "Quanto custa?", "How much does it cost?"}});
    t.push_back(
        {"A sentence needs a subject",
         "After \"no\" the sentence still needs its subject: \"No, it is my first time\".",
         re("^no\\s+(is|was)\\b"),
         [](const std::smatch& m) -> std::optional<std::string> { return "no, it " + lower(m[1]); },
         {"it is …", "é … (com sujeito: it)", "No, it is my first time here."}});
    return t;
  }();
  return table;
}

bool applies(const Rule& rule, const std::string& sentence) {
  // Only the very last character counts, so a sentence ending in "?!" is treated as a statement,
  // and so is an empty one.
  bool question = !sentence.empty() && sentence.back() == '?';
  if (rule.statements_only && question) return false;
  if (rule.questions_only && !question) return false;
  return true;
}

// Applies one rule to every match in a sentence; keeps a capital letter at the start.
std::string apply(const Rule& rule, const std::string& sentence, bool* changed) {
  std::string out;
  auto begin = sentence.cbegin();
  bool any = false;
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), rule.pattern), end; it != end;
       ++it) {
    const std::smatch& m = *it;
    auto replacement = rule.fix(m);
    // begin stays where it was for a declined match, so that text is copied later along with the
    // gap around it.
    if (!replacement) continue;
    out.append(begin, m[0].first);
    // The fixes may return lowercase text, such as "people are". The capital is put back only when
    // the match opens the sentence and the sentence began with one.
    if (m.position(0) == 0 && std::isupper(static_cast<unsigned char>(sentence[0])) &&
        !replacement->empty()) {
      (*replacement)[0] =
          static_cast<char>(std::toupper(static_cast<unsigned char>((*replacement)[0])));
    }
    out += *replacement;
    begin = m[0].second;
    any = true;
  }
  out.append(begin, sentence.cend());
  // A replacement equal to the text it replaces doesn't count as a change, so no finding can show
  // the same sentence as both wrong and right.
  if (changed != nullptr) *changed = any && out != sentence;
  return out;
}

// One rule's fix of a sentence, or nothing when the rule does not fire. A fix that the same
// rule would change again is no fix: it is dropped rather than drilled as better English.
std::optional<std::string> fixed_by(const Rule& rule, const std::string& sentence) {
  if (!applies(rule, sentence)) return std::nullopt;
  bool changed = false;
  std::string better = apply(rule, sentence, &changed);
  if (!changed) return std::nullopt;
  // Without the mark, applies would refuse a questions_only rule on the new text and the repeat
  // test below would be skipped.
  if (rule.questions_only && better.back() != '?') better.push_back('?');
  // Matches don't overlap, so one run can leave an error behind. "bigs greens cars" becomes "big
  // greens cars", where "greens cars" would fire again, and the half-corrected sentence is
  // discarded.
  bool again = false;
  if (applies(rule, better)) apply(rule, better, &again);
  if (again) return std::nullopt;
  return better;
}

// Every rule applied in turn, a few passes, until the sentence no longer changes.
std::string correct_sentence(std::string sentence) {
  // A later rule can prepare the text for an earlier one, hence the repeated passes. "Peoples is
  // friendly" becomes "People is friendly" in the first pass, as the plural rule stands after the
  // one for "people is"; the second pass gives "People are friendly" and the third changes
  // nothing. The limit also ends the loop should two rules keep undoing each other.
  for (int pass = 0; pass < 3; ++pass) {
    std::string before = sentence;
    for (const auto& rule : rules()) {
      if (auto better = fixed_by(rule, sentence)) sentence = *better;
    }
    if (sentence == before) break;
  }
  return sentence;
}

}  // namespace

// Each rule sees the learner's own sentence, not another rule's result, so a finding's better
// version mends that one error and may still contain others. A rule reports at most once per
// sentence, however many matches it replaced, and a sentence with two kinds of error yields two
// findings. The result is empty when no rule fires.
std::vector<Finding> check_turn(std::string_view text) {
  std::vector<Finding> findings;
  for (const auto& sentence : split_sentences(text)) {
    for (const auto& rule : rules()) {
      auto better = fixed_by(rule, sentence);
      if (better) findings.push_back({rule.name, {sentence, *better, rule.why}, rule.vocabulary});
    }
  }
  return findings;
}

// Sentences are joined by a single space, whatever stood between them in the input. The result can
// differ from the better versions in check_turn, because here the fixes build on one another.
std::string correct_turn(std::string_view text) {
  std::string out;
  for (const auto& sentence : split_sentences(text)) {
    if (!out.empty()) out.push_back(' ');
    out += correct_sentence(sentence);
  }
  return out;
}

}  // namespace tovalune::server::coach
