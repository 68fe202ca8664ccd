/*
 * Produces the tutor's reply, the help card and the closing report from word lists, fixed
 * sentences and the findings of check_turn. Progress is not stored: reply, help and report each
 * split the goal with goal_steps and let answered_steps replay the turns to see which steps are
 * done. The link between calls is the exact sentence from step_question: reply puts it in the
 * tutor's line, and later calls look for that same text in the tutor turns. A body with travel
 * takes a separate desk path in reply and help, where named_destination decides whether a ticket
 * is given.
 */
#include "coach/offline_coach.h"

#include <algorithm>
#include <map>
#include <regex>

#include "coach/rules.h"
#include "common/text.h"

namespace tovalune::server::coach {

using nlohmann::json;

namespace {

// Changes the first byte and leaves the rest as it is. The cast to unsigned char is needed because
// toupper on a negative char is undefined, and UTF-8 letters beyond ASCII have such bytes where
// char is signed.
std::string capitalise(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Question marks are kept on purpose: is_question looks for one at the end after this has run. "Is
// it far? !" becomes "Is it far?" and still counts as a question.
std::string strip_end(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ' || s.back() == '!')) s.pop_back();
  return s;
}

// An apostrophe is part of a word here, so "don't" is one word, while word_spans splits it into
// "don" and "t". No word in the result is empty, which has_number relies on when it reads the
// first character.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      current.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!current.empty()) {
      out.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The words of a text (runs of letters and digits, lower case) with where each starts.
std::vector<std::pair<std::string, size_t>> word_spans(const std::string& text) {
  std::vector<std::pair<std::string, size_t>> out;
  // The loop header has no increment because both branches move i themselves: one past a
  // separator, the other to the end of the word just read.
  for (size_t i = 0; i < text.size();) {
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t start = i;
    std::string word;
    for (; i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])); ++i) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    }
    out.emplace_back(std::move(word), start);
  }
  return out;
}

// Whole-word search by comparing words: the phrase may come from the request, so it is
// never made into a pattern. Gives where the first match starts.
bool contains_phrase(const std::string& lower_text, const std::string& phrase, size_t* at) {
  // Phrase and text go through the same splitter, so case, punctuation and spacing do not matter:
  // "Harbor-Town" in a text matches the phrase "harbor town". When nothing matches, *at keeps its
  // old value.
  auto wanted = word_spans(phrase);
  // A phrase without a letter or digit gives no words. Without this return it would match at once,
  // and with an empty text the code would read words[0] of an empty vector.
  if (wanted.empty()) return false;
  auto words = word_spans(lower_text);
  // Written as a sum because the sizes are unsigned: words.size() - wanted.size() would wrap round
  // to a huge number for a phrase longer than the text.
  for (size_t i = 0; i + wanted.size() <= words.size(); ++i) {
    size_t k = 0;
    while (k < wanted.size() && words[i + k].first == wanted[k].first) ++k;
    if (k == wanted.size()) {
      *at = words[i].second;
      return true;
    }
  }
  return false;
}

// n must not be greater than s.size(), or substr throws std::out_of_range. Callers take n from the
// length of a lead or the position of a match they have just found.
std::string rest_after(const std::string& s, size_t n) { return collapse_whitespace(s.substr(n)); }

bool is_desk(const CoachBody& body) { return body.travel.has_value(); }
// The one kind that is compared is "port"; a desk of another kind gets the airport wording.
bool is_port(const CoachBody& body) { return body.travel && body.travel->kind == "port"; }

std::string tutor_name(const CoachBody& body) {
  if (is_desk(body)) return is_port(body) ? "Old Tom" : "Dana";
  std::string partner = body.topic_text("partner");
  if (!partner.empty()) return partner;
  std::string character = body.topic_text("character");
  // Takes the text before the first full stop or comma as a name: "Mia, a waiter in a small cafe"
  // gives "Mia". When more than 30 bytes come before the mark, it is taken for a description and
  // the default name is used.
  size_t end = character.find_first_of(".,");
  if (end != std::string::npos && end > 0 && end <= 30) return character.substr(0, end);
  return "Ava";
}

std::string learner_name(const CoachBody& body) { return text_of(body.learner, "name"); }

// Names of the worlds as learners say them, for recognising destinations.
const std::map<std::string, std::vector<std::string>>& world_aliases() {
  // Order inside a list matters, since desk_reply repeats the first alias that matches. For "to
  // the farm" it says "The farm" because "the farm" stands before "farm". The table also covers
  // worlds a desk does not sell, so that they can be refused by name.
  static const std::map<std::string, std::vector<std::string>> aliases = {
      {"w0", {"neverland"}},
      {"w1", {"farm island", "the farm", "farm"}},
      {"w2", {"harbor town", "harbour town", "harbor", "harbour"}},
      {"w3", {"london", "england", "the uk"}},
      {"w4", {"united states", "the states", "america", "usa", "new york"}},
      {"w5", {"south korea", "korea", "seoul"}},
  };
  return aliases;
}

// The title the topic gives a world id, or the id when it gives none.
std::string world_title(const CoachBody& body, const std::string& id) {
  auto tickets = body.topic.find("tickets");
  if (tickets != body.topic.end() && tickets->is_array()) {
    for (const auto& t : *tickets) {
      // A json default: an id of another type is no match rather than a type error.
      if (t.is_object() && t.value("id", json()) == id && t.contains("name") &&
          t["name"].is_string()) {
        return t["name"].get<std::string>();
      }
    }
  }
  return id;
}

std::vector<std::string> names_of(const CoachBody& body, const std::string& id) {
  std::vector<std::string> names;
  // A title equal to the id means the topic gave no name, and the bare id is not something to
  // listen for. A world with neither a title nor an alias gives an empty list, so a learner cannot
  // pick it by speaking.
  std::string title = to_lower(world_title(body, id));
  if (title != to_lower(id)) names.push_back(title);
  if (auto it = world_aliases().find(id); it != world_aliases().end()) {
    names.insert(names.end(), it->second.begin(), it->second.end());
  }
  return names;
}

// Reads body.travel without a check, so it may be called for a desk only. Two titles give "A or
// B"; an empty option list gives an empty string.
std::string destinations_text(const CoachBody& body) {
  std::string out;
  for (const auto& id : body.travel->options) {
    if (!out.empty()) out += " or ";
    out += world_title(body, id);
  }
  return out;
}

bool is_question(const std::string& text) {
  // Two signs are enough on their own: a question mark at the very end, or an opening question
  // word. "Where is the bank" counts without a mark, and the word boundary keeps "whatever" from
  // counting as "what".
  std::string t = strip_end(collapse_whitespace(text));
  if (!t.empty() && t.back() == '?') return true;
  static const std::regex opener(
      "^(what|where|when|why|how|who|which|do|does|did|can|could|is|are|would|will)\\b",
      std::regex::icase);
  return std::regex_search(t, opener);
}

std::string last_tutor_line(const CoachBody& body) {
  // Searches from the newest turn back. Before the tutor has a turn in the list the opening stands
  // in, which is why help can compare the line with the opening to learn that the talk has just
  // begun.
  for (auto it = body.turns.rbegin(); it != body.turns.rend(); ++it) {
    if (it->role == "tutor") return it->text;
  }
  return body.topic_text("opening");
}

// The last question of a line, or its last sentence when it asks none.
std::string question_of(const std::string& line) {
  // Sentences are searched from the end, because reply puts the question after the reaction.
  // "Great! Where do you live?" gives "Where do you live?".
  std::vector<std::string> sentences = split_sentences(line);
  for (auto it = sentences.rbegin(); it != sentences.rend(); ++it) {
    if (it->back() == '?') return *it;
  }
  return sentences.empty() ? line : sentences.back();
}

// Leaves out the rule and the vocabulary of a finding; report reads those from the findings
// directly.
json corrections_json(const std::vector<Finding>& findings) {
  json out = json::array();
  for (const auto& f : findings) {
    out.push_back(
        {{"said", f.correction.said}, {"better", f.correction.better}, {"why", f.correction.why}});
  }
  return out;
}

// react picks from this list with a modulus of 5, so a change in the number of entries must be
// made there too.
const char* kReactions[] = {"I see.", "Oh, nice!", "That is interesting.", "Great!",
                            "Ah, I understand."};

// Words that carry no subject of their own when a step is compared with a question.
bool is_filler(const std::string& w) {
  static const std::vector<std::string> filler = {
      "a",    "an",   "the",  "you",    "your",   "i",     "my",    "me",    "what", "how",  "do",
      "does", "did",  "say",  "ask",    "tell",   "and",   "or",    "is",    "are",  "to",   "of",
      "in",   "for",  "with", "about",  "we",     "us",    "can",   "would", "like", "look", "this",
      "that", "it",   "so",   "hey",    "hello",  "hi",    "there", "today", "one",  "some", "be",
      "am",   "at",   "on",   "where",  "when",   "which", "who",   "why",   "have", "has",  "want",
      "let",  "talk", "well", "good",   "please", "may",   "see",   "ever",  "get",  "go",   "come",
      "very", "much", "many", "yes",    "no",     "not",   "all",   "our",   "them", "they", "he",
      "she",  "his",  "her",  "welcome"};
  return std::find(filler.begin(), filler.end(), w) != filler.end();
}

// A rough singular, good enough because both sides of a comparison go through it: "nights" becomes
// "night", and "dress" becomes "dres" on both sides. Words of three letters or fewer, such as
// "bus", stay whole.
std::string stem(std::string w) {
  if (w.size() > 3 && w.back() == 's') w.pop_back();
  return w;
}

bool shares_subject(const std::string& a, const std::string& b) {
  // Fillers are dropped before the comparison, so common words alone never make a match. "How many
  // nights will you stay?" and "say how many nights" share "night"; two texts made of fillers
  // share nothing.
  std::vector<std::string> left;
  for (const auto& w : words_of(a)) {
    if (!is_filler(w)) left.push_back(stem(w));
  }
  for (const auto& w : words_of(b)) {
    if (!is_filler(w) && std::find(left.begin(), left.end(), stem(w)) != left.end()) return true;
  }
  return false;
}

bool has_number(const std::string& said) {
  static const std::vector<std::string> numbers = {
      "one", "two",    "three",  "four",   "five",   "six",     "seven", "eight", "nine",
      "ten", "eleven", "twelve", "twenty", "thirty", "hundred", "a",     "once",  "twice"};
  for (const auto& w : words_of(said)) {
    // A leading digit is enough, so "8pm" counts as a number. The article "a" does not, or nearly
    // any sentence would seem to hold one.
    if (std::isdigit(static_cast<unsigned char>(w[0]))) return true;
    if (w != "a" && std::find(numbers.begin(), numbers.end(), w) != numbers.end()) return true;
  }
  return false;
}

// An answer that can count for a step: two words or more, or a number.
bool answers_a_step(const std::string& said) {
  // "Two" or "7" passes alone, "Yes" does not. reply uses the same test to ask for a fuller
  // answer, so a turn that fails here leaves its step open and gets the same question again.
  return words_of(said).size() >= 2 || has_number(said);
}

// Which steps of the goal the talk has answered: a learner turn answers the step its tutor
// turn asked (the opening asks the first step only when it is about the same thing).
std::vector<bool> answered_steps(const CoachBody& body, const std::vector<std::string>& steps) {
  std::vector<bool> done(steps.size(), false);
  std::string opening = body.topic_text("opening");
  // Starts at 1 because each answer is judged with the turn just before it; a learner turn at the
  // head of the list has no tutor question to answer.
  for (size_t i = 1; i < body.turns.size(); ++i) {
    const Turn& turn = body.turns[i];
    const Turn& asked = body.turns[i - 1];
    if (turn.role != "you" || asked.role != "tutor" || !answers_a_step(turn.text)) continue;
    bool first = i == 1 || asked.text == opening;
    for (size_t j = 0; j < steps.size(); ++j) {
      if (done[j]) continue;
      // The tutor turn must contain the exact sentence step_question gives today. Changing that
      // wording, or the way reply writes it into the line, makes answers in a running talk stop
      // counting.
      bool asks = asked.text.find(step_question(steps[j])) != std::string::npos ||
                  (first && j == 0 && shares_subject(opening, steps[0]));
      if (asks) {
        done[j] = true;
        // One answer closes at most one step. Two steps with the same wording therefore need two
        // answers: the first closes the earlier one, the second skips it as done and closes the
        // later one.
        break;
      }
    }
  }
  return done;
}

size_t first_open(const std::vector<bool>& done) {
  // Gives done.size() when no step is open. Callers compare the result with the number of steps
  // before they use it as an index.
  return static_cast<size_t>(std::find(done.begin(), done.end(), false) - done.begin());
}

std::string trim_end_punct(std::string s) {
  s = strip_end(collapse_whitespace(s));
  while (!s.empty() && (s.back() == '?' || s.back() == ',')) s.pop_back();
  return s;
}

// A short reaction to what was said: a name, a number, a place, yes or no, something liked.
std::string react(const std::string& said, size_t turn) {
  std::string lower = to_lower(said);
  std::vector<std::string> words = split_trimmed(collapse_whitespace(said), " ");
  auto after = [&](const std::string& lead) -> std::string {
    size_t at = lower.find(lead);
    if (at == std::string::npos) return "";
    std::string rest = trim_end_punct(said.substr(at + lead.size()));
    std::vector<std::string> parts = split_trimmed(rest, " ");
    std::string out;
    for (size_t k = 0; k < parts.size() && k < 4; ++k) {
      std::string w = parts[k];
      while (!w.empty() && std::ispunct(static_cast<unsigned char>(w.back()))) w.pop_back();
      if (to_lower(w) == "and" || to_lower(w) == "but" || to_lower(w) == "because") break;
      out += (out.empty() ? "" : " ") + w;
    }
    return out;
  };
  // The checks run from the most telling to the vaguest, and the first hit is the reaction. Only
  // the first word of a name is used: "my name is Ana Maria" gives "Nice to meet you, Ana!".
  if (std::string name = after("my name is "); !name.empty()) {
    return "Nice to meet you, " + capitalise(split_trimmed(name, " ")[0]) + "!";
  }
  if (starts_with_word(lower, "yes") || starts_with_word(lower, "yeah")) return "Great!";
  if (starts_with_word(lower, "no") && !starts_with_word(lower, "now")) return "Oh, okay.";
  for (const char* lead :
       {"i like ", "i love ", "i really like ", "my favourite is ", "my favorite is "}) {
    if (std::string liked = after(lead); !liked.empty()) {
      return capitalise(liked) + "? Nice choice!";
    }
  }
  for (const char* lead : {" from ", " in ", " to "}) {
    std::string place = after(lead);
    if (!place.empty() && std::isupper(static_cast<unsigned char>(place[0]))) {
      std::vector<std::string> p = split_trimmed(place, " ");
      std::string name = p[0];
      if (p.size() > 1 && std::isupper(static_cast<unsigned char>(p[1][0]))) name += " " + p[1];
      return name + "! How lovely.";
    }
  }
  if (has_number(said)) {
    for (const auto& w : words) {
      std::string clean = trim_end_punct(w);
      std::string lw = to_lower(clean);
      if (!clean.empty() &&
          (std::isdigit(static_cast<unsigned char>(clean[0])) || (lw != "a" && has_number(lw)))) {
        return capitalise(clean) + ", got it.";
      }
    }
  }
  // turn is the count of learner answers, so consecutive answers that fall through to here get
  // different reactions until the list starts again after five.
  return kReactions[turn % 5];
}

// A short answer to the learner's own question, so a question is never left alone.
std::string answer_question(const std::string& said) {
  std::string lower = to_lower(said);
  if (lower.find("how much") != std::string::npos || lower.find("price") != std::string::npos ||
      lower.find("cost") != std::string::npos) {
    return "It is twenty dollars.";
  }
  if (lower.find("what time") != std::string::npos || lower.find("when") != std::string::npos) {
    return "At eight o'clock.";
  }
  if (lower.find("where") != std::string::npos) return "It is just over there, on the left.";
  if (lower.find("how long") != std::string::npos) return "About ten minutes.";
  return "Good question! Let me think… maybe another time.";
}

// Sentences that do what a step asks: ideas for help.
std::vector<std::string> ideas_for_step(const std::string& step_in, const CoachBody& body) {
  std::string step = to_lower(strip_end(collapse_whitespace(step_in)));
  // The tests below are separate rather than a chain, so one step can collect several ideas;
  // asking for a price returns at once with its own two. An empty list is a valid result and makes
  // help work from the question instead.
  std::vector<std::string> ideas;
  auto rest_of = [&](const std::string& lead) {
    return step.starts_with(lead) ? rest_after(step, lead.size()) : std::string();
  };
  bool asking = step.starts_with("ask ");
  if (step.find("price") != std::string::npos || step.find("how much") != std::string::npos ||
      step.find("cost") != std::string::npos) {
    if (asking) return {"How much is it, please?", "How much does it cost?"};
    ideas.push_back("It costs twenty dollars.");
  }
  if (asking) {
    std::string what = rest_of("ask ");
    // Cuts 10 characters for "what time " and 3 for " is", hence the 13. "ask what time breakfast
    // is" leaves 22 characters in what; the 9 from position 10 are "breakfast", which gives "What
    // time is breakfast?".
    if (what.starts_with("what time ") && what.ends_with(" is")) {
      ideas.push_back("What time is " + what.substr(10, what.size() - 13) + "?");
    } else if (what.starts_with("for ")) {
      ideas.push_back("Can I have " + what.substr(4) + ", please?");
    } else if (what.starts_with("where ") || what.starts_with("which ") ||
               what.starts_with("how ") || what.starts_with("what ") || what.starts_with("when ") ||
               what.starts_with("if ")) {
      ideas.push_back("Can you tell me " + what + ", please?");
    } else {
      ideas.push_back("Can you tell me about " + what + ", please?");
    }
  }
  if (size_t at = step.find("how many "); at != std::string::npos) {
    // 9 is the length of "how many ". The first word after it is the thing counted: "say how many
    // nights" gives "Two nights, please."
    std::vector<std::string> rest = split_trimmed(step.substr(at + 9), " ");
    std::string thing = rest.empty() ? "" : rest[0];
    ideas.push_back(thing.empty() ? "Two, please." : "Two " + thing + ", please.");
  }
  if (step.find("your name") != std::string::npos) {
    std::string learner = learner_name(body);
    ideas.push_back("My name is " + (learner.empty() ? std::string("Ana") : learner) + ".");
  }
  if (step.find("problem") != std::string::npos) {
    ideas.push_back("There is a problem: the shower in my room does not work.");
  }
  if (step.find("where you are from") != std::string::npos) ideas.push_back("I am from Brazil.");
  if (step.find("where you live") != std::string::npos)
    ideas.push_back("I live in São Paulo, in Brazil.");
  for (const auto& [lead, tail] : std::vector<std::pair<std::string, std::string>>{
           {"say what time you ", " at seven o'clock."},
           {"what time you ", " at seven o'clock."},
           {"say how long you ", " for two weeks."},
           {"how long you ", " for two weeks."},
           {"say when you ", " next week."}}) {
    if (std::string rest = rest_of(lead); !rest.empty()) ideas.push_back("I " + rest + tail);
  }
  if (step.find("what you like") != std::string::npos ||
      step.find("favourite") != std::string::npos || step.find("favorite") != std::string::npos) {
    ideas.push_back("I really like it, it is my favourite.");
  }
  return ideas;
}

// Needs body.travel to be set. The order decides the outcome: a place on sale first, then a known
// place that is not, then the limit on answers, then the question again. The "ticket" field is
// present only when a place was sold, and the corrections are sent in all four cases.
json desk_reply(const CoachBody& body, const std::string& said, size_t answers,
                const std::vector<Finding>& findings) {
  json out{{"corrections", corrections_json(findings)}, {"done", false}};
  std::string where = destinations_text(body);
  if (auto id = named_destination(said, body)) {
    std::string name = world_title(body, *id);
    out["reply"] = is_port(body)
                       ? "One ticket to " + name +
                             " on the boat! That is twelve coins, thank you. " +
                             "Here is your ticket. The boat leaves from pier two. Have a good trip!"
                       : "A flight to " + name + ", very good. Here is your boarding pass: seat " +
                             "fourteen A, gate five. Have a good flight!";
    out["ticket"] = *id;
    out["done"] = true;
    return out;
  }
  std::string lower = to_lower(said);
  // named_destination has already tried the aliases of the worlds on sale, so a match here is a
  // world this desk does not sell. This returns before the limit below, so naming such a place
  // keeps the talk open even after the fourth answer.
  for (const auto& [id, names] : world_aliases()) {
    for (const auto& n : names) {
      size_t at = 0;
      if (contains_phrase(lower, n, &at)) {
        out["reply"] = "Sorry, we do not go to " + capitalise(n) + " from here. We go to " + where +
                       ". Where would you like to go?";
        return out;
      }
    }
  }
  // The count includes the turn being answered: a fourth learner turn that names no known place
  // ends the talk without a ticket.
  if (answers >= 4) {
    out["reply"] = "Come back when you know where you want to go. Goodbye!";
    out["done"] = true;
    return out;
  }
  out["reply"] = is_port(body) ? "The boat goes to " + where + ". Where would you like to go?"
                               : "There are flights to " + where + ". Where are you flying to?";
  return out;
}

}  // namespace

std::vector<std::string> goal_steps(const std::string& goal) {
  // Steps are the parts after the first colon, or of the whole goal when it has none. "At the
  // hotel: say your name, ask the price, and pay." gives "say your name", "ask the price" and
  // "pay". The result holds one to five steps and is never empty, so callers may read steps[0].
  size_t colon = goal.find(':');
  std::string list = strip_end(colon == std::string::npos ? goal : goal.substr(colon + 1));
  std::vector<std::string> steps;
  for (auto piece : split_trimmed(list, ",;")) {
    if (starts_with_word(piece, "and")) piece = rest_after(piece, 3);
    if (!piece.empty()) steps.push_back(piece);
  }
  // "a and b" are two steps only when no comma separated the list.
  if (steps.size() == 1) {
    std::string only = steps[0];
    size_t and_at = only.find(" and ");
    // The colon is required so that a plain sentence such as "Order food and drinks" stays one
    // step. "Cafe: order a tea and pay" becomes "order a tea" and "pay"; 5 is the length of " and
    // ".
    if (colon != std::string::npos && and_at != std::string::npos) {
      steps = {only.substr(0, and_at), rest_after(only, and_at + 5)};
    }
  }
  if (steps.empty()) steps.push_back("tell me about yourself");
  if (steps.size() > 5) steps.resize(5);
  return steps;
}

std::string step_question(const std::string& step_in) {
  // The result depends on the step alone, and must, because later calls build it again to find it
  // in old tutor turns. s keeps the case of the goal while lower serves the tests, so the two have
  // to change together. The first rule that fits returns, which makes the order of the rules part
  // of the behaviour.
  std::string s = strip_end(collapse_whitespace(step_in));
  std::string lower = to_lower(s);
  static const std::regex wh("^(what|where|when|how|why|which|who)\\b");
  for (const char* lead : {"say ", "tell ", "explain ", "describe "}) {
    std::string l(lead);
    if (lower.starts_with(l)) {
      std::string rest = rest_after(s, l.size());
      std::string rest_lower = to_lower(rest);
      // The lead goes only when a question word follows: "say what time you get up" becomes "what
      // time you get up". "say your name" keeps its lead, because the "say your " rule further
      // down needs it.
      if (std::regex_search(rest_lower, wh)) {
        s = rest;
        lower = rest_lower;
      }
      break;
    }
  }
  // Split after the lead has been dropped, so that the text before "you" starts with the question
  // word.
  std::vector<std::string> words = split_trimmed(s, " ");
  // "how many nights" asks itself.
  if ((lower.starts_with("how many ") || lower.starts_with("how much ")) &&
      lower.find(" you") == std::string::npos) {
    return capitalise(s) + "?";
  }
  if (std::regex_search(lower, wh)) {
    auto you = std::find_if(words.begin(), words.end(),
                            [](const std::string& w) { return to_lower(w) == "you"; });
    // A "you" at the end has no verb to turn round, so "who helps you" falls through to "Tell me
    // who helps you."
    if (you != words.end() && you + 1 != words.end()) {
      std::string head;
      for (auto it = words.begin(); it != you; ++it) head += (head.empty() ? "" : " ") + *it;
      std::string verb = to_lower(*(you + 1));
      std::string tail;
      for (auto it = you + 2; it != words.end(); ++it) tail += " " + *it;
      static const std::vector<std::string> inverted = {"are",   "were",   "can",  "will", "would",
                                                        "could", "should", "have", "had"};
      // Verbs that form a question by changing places with "you": "how many nights you will stay"
      // has the head "how many nights" and the tail " stay", and gives "How many nights will you
      // stay?".
      if (std::find(inverted.begin(), inverted.end(), verb) != inverted.end()) {
        return capitalise(head + " " + verb + " you" + tail + "?");
      }
      // A past form cannot follow "do you", so the step becomes a request instead: "what you did"
      // gives "Tell me what you did."
      if (verb.ends_with("ed") || verb == "went" || verb == "saw" || verb == "did") {
        return "Tell me " + to_lower(s) + ".";
      }
      // Other verbs take "do": "what time you get up" gives "What time do you get up?".
      return capitalise(head + " do you " + verb + tail + "?");
    }
    return "Tell me " + to_lower(s) + ".";
  }
  if (lower.starts_with("say your ")) return "What is your " + rest_after(s, 9) + "?";
  if (lower.starts_with("talk about ")) return "Tell me about " + rest_after(s, 11) + ".";
  for (const char* article : {"a ", "an ", "one ", "your ", "the ", "some "}) {
    if (lower.starts_with(article)) return "Tell me about " + s + ".";
  }
  // Must come before the plain "ask " rule, which would say "about" twice for such a step.
  if (lower.starts_with("ask about "))
    return "What would you like to ask me about " + rest_after(s, 10) + "?";
  if (lower.starts_with("ask "))
    return "What would you like to ask me about " + rest_after(s, 4) + "?";
  if (lower.starts_with("choose ")) {
    // The article goes because "Which" takes its place: "choose a seat" gives "Which seat would
    // you like?".
    std::vector<std::string> rest = split_trimmed(rest_after(s, 7), " ");
    if (!rest.empty() &&
        (rest[0] == "a" || rest[0] == "an" || rest[0] == "the" || rest[0] == "your")) {
      rest.erase(rest.begin());
    }
    std::string thing;
    for (const auto& w : rest) thing += (thing.empty() ? "" : " ") + w;
    return "Which " + thing + " would you like?";
  }
  if (lower == "pay" || lower.starts_with("pay ")) return "How would you like to pay?";
  if (lower.starts_with("order ")) return "What would you like to order?";
  // Also handles the default step of goal_steps: "tell me about yourself" has " about " at 7, and
  // the text from 14 gives "Tell me about yourself."
  if (size_t about = lower.find(" about "); about != std::string::npos) {
    return "Tell me about " + rest_after(s, about + 7) + ".";
  }
  return "Now, can you " + lower + "?";
}

std::optional<std::string> named_destination(const std::string& said, const CoachBody& body) {
  if (!body.travel) return std::nullopt;
  std::string lower = to_lower(said);
  std::optional<std::string> best;
  size_t best_at = std::string::npos;
  // The place said first wins, not the option listed first: for "London or Seoul" with both on
  // sale the result is the id of London. The strict comparison lets the earlier option keep a tie.
  // The result is one of the desk's options or nothing.
  for (const auto& id : body.travel->options) {
    for (const auto& name : names_of(body, id)) {
      size_t at = 0;
      if (contains_phrase(lower, name, &at) && at < best_at) {
        best = id;
        best_at = at;
      }
    }
  }
  return best;
}

json OfflineCoach::reply(const CoachBody& body) {
  std::vector<std::string> answers = body.learner_texts();
  // back() is undefined on an empty list, so the body must hold at least one turn, and the last
  // one is taken as the learner's.
  const std::string& said = body.turns.back().text;
  std::vector<Finding> findings = check_turn(said);
  if (is_desk(body)) return desk_reply(body, said, answers.size(), findings);

  std::string line;
  // One acknowledgement opens the line: a greeting by name on the first answer when the name is
  // known, otherwise an answer to a question, otherwise a reaction.
  if (std::string name = learner_name(body); answers.size() == 1 && !name.empty()) {
    line += "Nice to meet you, " + name + "! ";
  } else if (is_question(said)) {
    line += answer_question(said) + " ";
  } else {
    line += react(said, answers.size()) + " ";
  }
  // Only the first finding is spoken; the full list goes into "corrections". The quotes matter,
  // since help removes quoted text so as not to take the recast for the tutor's question.
  if (!findings.empty()) line += "Oh, you mean: \"" + findings.front().correction.better + "\" ";
  std::vector<std::string> steps = goal_steps(body.topic_text("goal"));
  std::vector<bool> answered = answered_steps(body, steps);
  size_t next = first_open(answered);
  // goal_steps gives at least one step, so this cannot be true for an empty list. The limit below
  // grows with the goal: three steps allow talk up to the ninth answer, 3 * 2 + 3. A goal reached
  // on that answer still counts as reached.
  bool all = next == steps.size();
  // A talk that goes round without reaching the steps still ends, without claiming the goal.
  bool out_of_time = !all && answers.size() >= steps.size() * 2 + 3;
  if (all) {
    std::string goal = strip_end(body.topic_text("goal"));
    // The part before the colon names the subject: "Talk about food: ..." ends with "It was lovely
    // to talk about food with you." Without a colon the general farewell is used.
    size_t colon = goal.find(':');
    std::string subject = colon == std::string::npos ? "" : goal.substr(0, colon);
    line += to_lower(subject).starts_with("talk about ")
                ? "It was lovely to talk about " + rest_after(subject, 11) + " with you. Goodbye!"
                : "Thank you, you did it! It was lovely to talk with you. Goodbye!";
  } else if (out_of_time) {
    line += "We are out of time for today. Let us talk again soon. Goodbye!";
  } else if (!answers_a_step(said)) {
    // The step is still open because answered_steps applies the same test. Its question is
    // repeated word for word so that the next answer can be matched to it.
    line += "Can you tell me a little more, in a full sentence? " + step_question(steps[next]);
  } else {
    line += step_question(steps[next]);
  }
  return {{"reply", collapse_whitespace(line)},
          {"corrections", corrections_json(findings)},
          {"done", all || out_of_time}};
}

json OfflineCoach::help(const CoachBody& body) {
  std::string name = tutor_name(body);
  // Works before the first turn as well, since the opening is used when the tutor has not spoken.
  std::string line = last_tutor_line(body);
  json ideas = json::array();
  if (is_desk(body)) {
    std::string where = destinations_text(body);
    std::string meaning =
        name + " wants to know where you want to go. You can go to " + where + ".";
    size_t shown = 0;
    for (const auto& id : body.travel->options) {
      if (shown++ == 2) break;
      ideas.push_back(is_port(body)
                          ? "I would like a ticket to " + world_title(body, id) + ", please."
                          : "I am flying to " + world_title(body, id) + ".");
    }
    ideas.push_back("How much is the ticket?");
    return {{"meaning", meaning}, {"ideas", ideas}};
  }
  // The question the learner must answer: the step the tutor asked, else the line's last
  // question, never a recast in quotes or a reaction.
  std::vector<std::string> steps = goal_steps(body.topic_text("goal"));
  std::vector<bool> answered = answered_steps(body, steps);
  size_t next = first_open(answered);
  std::optional<std::string> step;
  std::string question;
  if (next < steps.size() && line.find(step_question(steps[next])) != std::string::npos) {
    step = steps[next];
    question = step_question(steps[next]);
  } else {
    // Cuts quoted passages, marks included, before looking for the question. A quote that is never
    // closed is cut to the end of the line. The loop ends because each pass removes at least the
    // opening mark.
    std::string unquoted = line;
    for (size_t open = unquoted.find('"'); open != std::string::npos; open = unquoted.find('"')) {
      size_t close = unquoted.find('"', open + 1);
      unquoted.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    question = question_of(unquoted);
    // The same condition answered_steps uses for the opening, so the step explained here is the
    // one an answer would close.
    if (line == body.topic_text("opening") && !steps.empty() && shares_subject(line, steps[0])) {
      step = steps[0];
    }
  }
  std::string q = to_lower(question);
  std::string meaning = name + " asks: \"" + question + "\" ";
  if (step) {
    for (const auto& idea : ideas_for_step(*step, body)) ideas.push_back(idea);
    meaning += "Your answer should " + to_lower(strip_end(*step)) + ".";
  }
  static const std::regex yes_no("^(do|does|did|are|is|can|have|would|will|could)\\b");
  std::smatch m;
  // First match wins, and ideas from the step take priority over guesses made from the question's
  // wording.
  if (!ideas.empty()) {
    // The step gave the ideas.
  } else if (q.find("your name") != std::string::npos) {
    std::string learner = learner_name(body);
    ideas.push_back("My name is " + (learner.empty() ? std::string("Ana") : learner) + ".");
    meaning += "It is a question about your name.";
  } else if (q.find("how old") != std::string::npos) {
    // The is_object test must come first: value() throws on a JSON value that is not an object,
    // and learner is null when none was given.
    bool child = body.learner.is_object() && body.learner.value("age", json()) == "child";
    ideas.push_back(child ? "I am ten years old." : "I am twenty-five years old.");
    meaning += "It is a question about your age.";
  } else if (q.find("how are you") != std::string::npos) {
    ideas.push_back("I am fine, thank you. And you?");
    meaning += "It is a greeting: say how you feel.";
  } else if (q.find("where") != std::string::npos && q.find("from") != std::string::npos) {
    ideas.push_back("I am from Brazil.");
    meaning += "It is a question about your country.";
  } else if (q.find("where") != std::string::npos && q.find("live") != std::string::npos) {
    ideas.push_back("I live in São Paulo, in Brazil.");
    meaning += "It is a question about your home.";
  } else if (std::regex_search(q, m, yes_no)) {
    static const std::map<std::string, std::pair<std::string, std::string>> answers = {
        {"do", {"Yes, I do.", "No, I don't."}},
        {"does", {"Yes, it does.", "No, it doesn't."}},
        {"did", {"Yes, I did.", "No, I didn't."}},
        {"are", {"Yes, I am.", "No, I'm not."}},
        {"is", {"Yes, it is.", "No, it isn't."}},
        {"can", {"Yes, I can.", "No, I can't."}},
        {"have", {"Yes, I have.", "No, I haven't."}},
        {"would", {"Yes, I would love to.", "No, thank you."}},
        {"will", {"Yes, I will.", "No, I won't."}},
        {"could", {"Yes, I could.", "No, I couldn't."}}};
    // at() throws for a missing key, so each word in the yes_no pattern needs an entry in this
    // map. The match is in lower case because q is.
    const auto& pair = answers.at(m[1].str());
    ideas.push_back(pair.first + " Let me tell you more.");
    ideas.push_back(pair.second + " But I would like to try.");
    meaning += "It is a yes-or-no question: answer yes or no, then say a little more.";
  } else if (q.find("what") != std::string::npos &&
             (q.find("like") != std::string::npos || q.find("favo") != std::string::npos)) {
    ideas.push_back("I really like it. It is my favourite.");
    meaning += "It is a question about what you like.";
  } else if (!step) {
    meaning += "Answer it with a short, full sentence.";
  }
  for (const char* fallback :
       {"Can you say that again, please?", "Sorry, can you speak more slowly?"}) {
    // Tops the list up towards three: two ideas gain one fallback, an empty list gains both.
    if (ideas.size() < 3) ideas.push_back(fallback);
  }
  return {{"meaning", collapse_whitespace(meaning)}, {"ideas", ideas}};
}

json OfflineCoach::report(const CoachBody& body) {
  std::vector<std::string> answers = body.learner_texts();
  json rewrites = json::array();
  // Remembers the order in which rules were first met, which the map, sorted by name, would lose.
  std::vector<std::string> pattern_order;
  std::map<std::string, json> patterns;
  json phrases = json::array();
  json vocabulary = json::array();
  std::vector<std::string> terms;
  size_t clean = 0;
  size_t words = 0;
  bool asked = false;
  for (const auto& said : answers) {
    std::vector<Finding> findings = check_turn(said);
    words += words_of(said).size();
    asked = asked || is_question(said);
    if (findings.empty()) ++clean;
    // Each answer gets an entry, also one without an error, so the list follows the talk from
    // start to end.
    rewrites.push_back({{"said", said}, {"natural", correct_turn(said)}, {"ok", findings.empty()}});
    for (const auto& f : findings) {
      if (!patterns.contains(f.rule)) {
        pattern_order.push_back(f.rule);
        patterns[f.rule] = {
            {"name", f.rule}, {"rule", f.correction.why}, {"examples", json::array()}};
      }
      patterns[f.rule]["examples"].push_back(
          {{"said", f.correction.said}, {"better", f.correction.better}});
      // At most three different phrases come from corrections, which leaves room for the two
      // general ones added later within a total of five.
      if (phrases.size() < 3 &&
          std::find(phrases.begin(), phrases.end(), f.correction.better) == phrases.end()) {
        phrases.push_back(f.correction.better);
      }
      if (std::find(terms.begin(), terms.end(), f.vocabulary.term) == terms.end()) {
        terms.push_back(f.vocabulary.term);
        vocabulary.push_back({{"term", f.vocabulary.term},
                              {"meaning", f.vocabulary.meaning},
                              {"example", f.vocabulary.example}});
      }
    }
  }
  // The most frequent errors come first, and a stable sort keeps ties in the order they were met:
  // counts of 1, 3 and 1 give the 3, then the earlier 1, then the later 1.
  std::stable_sort(pattern_order.begin(), pattern_order.end(), [&](const auto& a, const auto& b) {
    return patterns[a]["examples"].size() > patterns[b]["examples"].size();
  });
  json pattern_list = json::array();
  for (const auto& name : pattern_order) pattern_list.push_back(patterns[name]);

  json strengths = json::array();
  size_t n = answers.size();
  // n > 0 is needed because with no answers clean == n also holds, as 0 == 0.
  if (n > 0 && clean == n)
    strengths.push_back("None of your answers had one of the common errors the coach looks for.");
  if (clean > 0 && clean < n) {
    strengths.push_back(std::to_string(clean) + " of your " + std::to_string(n) +
                        " answers had no error.");
  }
  // The test on n guards the division. It is a whole-number division: 32 words in 5 answers give 6
  // and pass, 29 give 5 and do not.
  if (n > 0 && words / n >= 6)
    strengths.push_back("You answered in full sentences, about " + std::to_string(words / n) +
                        " words each.");
  if (asked) strengths.push_back("You asked questions too, not only answered them.");
  // steps holds the done flags here, not the texts of the steps, so first_open reaching its size
  // means that each step was answered.
  if (std::vector<bool> steps = answered_steps(body, goal_steps(body.topic_text("goal")));
      n > 0 && first_open(steps) == steps.size()) {
    strengths.push_back("You went through every step of the goal.");
  }

  for (const char* extra :
       {"Could you say that again, please?", "How do you say that in English?"}) {
    if (phrases.size() < 5) phrases.push_back(extra);
  }
  std::string headline;
  // Must be tested first, since an empty talk would otherwise satisfy clean == n and be praised
  // for clear English.
  if (n == 0) {
    headline = "You did not answer in this talk.";
  } else if (clean == n) {
    headline = "Clear English: no common error in your " + std::to_string(n) +
               (n == 1 ? " answer." : " answers.");
  } else {
    headline = std::to_string(n - clean) + " of your " + std::to_string(n) +
               " answers have something to fix: see the patterns below.";
  }
  return {{"headline", headline}, {"strengths", strengths}, {"patterns", pattern_list},
          {"rewrites", rewrites}, {"phrases", phrases},     {"vocabulary", vocabulary}};
}

}  // namespace tovalune::server::coach
