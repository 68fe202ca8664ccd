/*
 * Turns a coaching request into one chat-completions call and turns the service's answer into JSON
 * of a fixed shape. Each public call builds a system prompt from the shared helpers, passes it to
 * complete(), and picks known keys out of the object that comes back, dropping or replacing what
 * does not fit. The key names written in a prompt and those read afterwards must change together.
 * Settings and the split URL are set in the constructor and only read later. A failure leaves as a
 * CoachError, and an answer missing its essential text goes through bad_answer().
 */
#include "coach/upstream_coach.h"

#include <httplib.h>

#include <cctype>
#include <stdexcept>

#include "common/json_limits.h"
#include "common/text.h"

namespace tovalune::server::coach {

using nlohmann::json;

namespace {

// Topic texts come from the request: each is cut to a length a prompt needs.
constexpr size_t kMaxTopicText = 800;

// The limit counts bytes, not characters: a text of 1000 bytes is cut to its first 800, and a
// shorter one passes whole.
std::string field(const CoachBody& body, const char* name) {
  std::string text = body.topic_text(name);
  if (text.size() > kMaxTopicText) text.resize(kMaxTopicText);
  return text;
}

// The first source that has something wins: the topic's character, then its partner, then a stock
// character for the travel desk, then the tutor. A topic with its own character therefore keeps it
// even at a travel desk.
std::string persona(const CoachBody& body) {
  std::string character = field(body, "character");
  if (!character.empty()) return character;
  std::string partner = field(body, "partner");
  if (!partner.empty()) return partner + ", in the situation below.";
  if (body.travel) {
    return body.travel->kind == "port" ? "Old Tom, the ticket seller of the port."
                                       : "Dana, a check-in agent of the airline.";
  }
  return "Ava, a friendly English tutor.";
}

// Only the learner fields the coach needs, each checked, so no free text reaches the prompt
// beyond a short name.
std::string learner_line(const nlohmann::json& learner) {
  // A learner that is not an object adds nothing to the prompt, not even an empty line.
  if (!learner.is_object()) return "";
  std::string out;
  std::string name = text_of(learner, "name");
  std::string clean;
  // Bytes from 0x80 up are kept so that accented names survive in UTF-8. Spaces, digits and other
  // punctuation go, so "Ana 2" becomes "Ana" and a name cannot carry a sentence or a line break
  // into the prompt.
  for (unsigned char c : name) {
    if (std::isalpha(c) || c == '\'' || c == '-' || c >= 0x80)
      clean.push_back(static_cast<char>(c));
  }
  if (clean.size() > 48) clean.resize(48);
  if (!clean.empty()) out += "name " + clean + "; ";
  std::string country = text_of(learner, "country");
  // The size is tested first, so both indexes exist. Two ASCII letters are the only form let
  // through; "BRA" or "B1" leaves the country out.
  if (country.size() == 2 && std::isalpha(static_cast<unsigned char>(country[0])) &&
      std::isalpha(static_cast<unsigned char>(country[1]))) {
    out += "country " + country + "; ";
  }
  std::string age = text_of(learner, "age");
  // Age and gender are compared with fixed words, so the prompt only ever gets one of these words
  // and other values are silently left out.
  if (age == "child" || age == "adult") out += "a " + age + "; ";
  std::string gender = text_of(learner, "gender");
  if (gender == "woman" || gender == "man") out += "a " + gender + "; ";
  // Each part ends with "; ", so the last two characters are cut before the full stop. A name and
  // a country give "About the learner: name Ana; country BR." and no valid field gives an empty
  // text.
  return out.empty() ? "" : "About the learner: " + out.substr(0, out.size() - 2) + ".\n";
}

// Reads body.travel without testing it, so it may be called only when travel is set, as
// situation() does. Each allowed id is listed with a readable name, for example "id1 (Some Port),
// id2 (id2)", where the second has no named ticket in the topic.
std::string ticket_names(const CoachBody& body) {
  std::string out;
  for (const auto& id : body.travel->options) {
    // The id stands in for the name until a matching ticket with a non-empty name is found. The
    // search does not stop at a match, so the last of several tickets with one id gives the name.
    std::string name = id;
    auto tickets = body.topic.find("tickets");
    if (tickets != body.topic.end() && tickets->is_array()) {
      for (const auto& t : *tickets) {
        if (t.is_object() && text_of(t, "id") == id && !text_of(t, "name").empty()) {
          name = text_of(t, "name");
          if (name.size() > 60) name.resize(60);
        }
      }
    }
    out += (out.empty() ? "" : ", ") + id + " (" + name + ")";
  }
  return out;
}

// The part common to all three prompts, so a change here alters what reply, help and report ask.
// It speaks to the service as "you", the character, which talk_of() relies on when it labels the
// turns.
std::string situation(const CoachBody& body) {
  std::string out = "Topic: " + field(body, "title") + "\nSituation: " + field(body, "brief") +
                    "\nYour opening line was: " + field(body, "opening") +
                    "\nThe learner's goal: " + field(body, "goal") +
                    "\nThe learner's level (CEFR): " + body.level + "\n";
  out += learner_line(body.learner);
  if (body.travel) {
    // Going through a JSON value makes dump() print the ids as a quoted array, which shows the
    // service exactly where each id starts and ends.
    json options = body.travel->options;
    out += "You work at the " + body.travel->kind +
           " desk. You can sell tickets only to these world ids: " + options.dump() +
           " (the topic's tickets give their names: " + ticket_names(body) + ").\n";
  }
  return out;
}

std::string talk_of(const CoachBody& body) {
  std::string out;
  // The roles swap here: "you" in the request is the learner, but in the prompt "You" is the
  // character the service plays. Turns with another role are labelled as the character's.
  for (const auto& t : body.turns) out += (t.role == "you" ? "Learner: " : "You: ") + t.text + "\n";
  return out;
}

// Keeps the non-empty strings of an array in their order. Another kind of value, null included,
// gives an empty array, so callers can pass a missing key's default straight in.
json list_of_texts(const json& value) {
  json out = json::array();
  if (value.is_array()) {
    for (const auto& v : value) {
      if (v.is_string() && !v.get<std::string>().empty()) out.push_back(v);
    }
  }
  return out;
}

// Marked noreturn because callers go on to use the value they have just checked, with no return of
// their own after the call.
[[noreturn]] void bad_answer(const std::string& what) {
  throw CoachError(502, "openai 502: the coach's answer " + what);
}

// The error text a chat-completions service gives: {"error": {"message": …}} or {"error": "…"}.
std::string upstream_message(const std::string& body) {
  // Stays null when the text is nested too deep, and is a discarded value when it is not JSON.
  // Neither is an object, so both end at the general message below and reading an error never
  // throws JsonTooDeep itself.
  json parsed;
  try {
    parsed = parse_outside_json(body);
  } catch (const JsonTooDeep&) {
  }
  if (parsed.is_object() && parsed.contains("error")) {
    const json& e = parsed["error"];
    if (e.is_string()) return e.get<std::string>();
    if (e.is_object() && e.contains("message") && e["message"].is_string()) {
      return e["message"].get<std::string>();
    }
  }
  return "the chat-completions service refused the request";
}

}  // namespace

UpstreamCoach::UpstreamCoach(UpstreamSettings settings) : settings_(std::move(settings)) {
  const std::string& url = settings_.base_url;
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos ||
      (url.substr(0, scheme_end) != "http" && url.substr(0, scheme_end) != "https")) {
    throw std::invalid_argument("coach url must start with http:// or https://");
  }
  // The search starts after "://" so its slashes are not taken for the path. Without a path the
  // result is npos, which makes the origin the whole URL and the prefix empty.
  size_t path_start = url.find('/', scheme_end + 3);
  origin_ = url.substr(0, path_start);
  prefix_ = path_start == std::string::npos ? "" : url.substr(path_start);
  while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

// The keys asked for at the end are the ones reply() reads. The ticket rule is only a request to
// the service; reply() checks the ticket again against the desk's options.
std::string UpstreamCoach::reply_prompt(const CoachBody& body) {
  std::string travel_rule =
      body.travel
          ? "When the learner clearly asks for a ticket to one of the allowed world ids and "
            "the goal's steps are done, sell it: set \"ticket\" to that id. Never set any "
            "other ticket.\n"
          : "Never set \"ticket\".\n";
  return "You play this character in a spoken English talk with a Brazilian learner of English: " +
         persona(body) + "\n" + situation(body) +
         "Stay in character. Speak at the learner's level (" + body.level +
         "): short, natural sentences, one to three of them, and ask one question at a time.\n"
         "Lead the talk through the goal's steps in order: react to what the learner just said "
         "(names, numbers, places, yes or no, likes), then ask about the next step that is not "
         "answered yet. The answer to your opening counts for a step only when it answers it.\n"
         "Correct the learner's last turn only: list each real error as {\"said\": the learner's "
         "words, \"better\": the corrected words, \"why\": a short reason in simple English}; "
         "an empty list when there is none.\n"
         "Set \"done\" to true when the learner has met the goal and you have said goodbye.\n" +
         travel_rule +
         "Answer with one JSON object only: {\"reply\": text, \"corrections\": [...], \"done\": "
         "boolean, \"ticket\": world id or null}.";
}

// Asks for the two keys help() reads. It asks for two or three ideas, while help() accepts up to
// five.
std::string UpstreamCoach::help_prompt(const CoachBody& body) {
  return "You help a Brazilian learner of English (level " + body.level +
         ") answer a character in a spoken talk. The character: " + persona(body) + "\n" +
         situation(body) +
         "Explain simply the question the learner must answer now (the character's last "
         "question, not a greeting or a repeated sentence), and give two or three short "
         "sentences that answer it and move toward the goal, at the learner's level.\n"
         "Answer with one JSON object only: {\"meaning\": text, \"ideas\": [text, ...]}.";
}

// The shape spelled out here is the one report() reads. Asking for one rewrite per learner turn in
// order matters, since report() falls back on position when the texts do not match.
std::string UpstreamCoach::report_prompt(const CoachBody& body) {
  return "You are an English coach writing a report on a Brazilian learner's English (level " +
         body.level + ") after a spoken talk with this character: " + persona(body) + "\n" +
         situation(body) +
         "Report in exactly this JSON shape and nothing else: {\"headline\": one encouraging "
         "sentence, \"strengths\": [texts], \"patterns\": [{\"name\": short name of a repeated "
         "error, \"rule\": the rule in simple English, \"examples\": [{\"said\": text, \"better\": "
         "text}]}], \"rewrites\": [one per learner turn, in order: {\"said\": the learner's words, "
         "\"natural\": how a fluent speaker says it, \"ok\": true when it had no error}], "
         "\"phrases\": [useful phrases for next time], \"vocabulary\": [{\"term\": text, "
         "\"meaning\": its meaning in Brazilian Portuguese, \"example\": text}]}.";
}

// Sends the prompt and returns the JSON object inside the service's message, so callers may use
// object lookups on it at once. Its keys and their types are still unchecked and are the caller's
// work.
json UpstreamCoach::complete(const std::string& system_prompt, const CoachBody& body) const {
  if (settings_.key.empty()) {
    throw CoachError(503, "missing_key: no chat-completions key is configured on the server");
  }
  // The whole talk goes as one labelled text in a single user message, not as a message per turn.
  // The json_object format asks the service for bare JSON, which the second parse below depends
  // on.
  json request = {{"model", settings_.model},
                  {"response_format", {{"type", "json_object"}}},
                  {"temperature", 0.7},
                  {"messages",
                   {{{"role", "system"}, {"content", system_prompt}},
                    {{"role", "user"}, {"content", "The talk so far:\n" + talk_of(body)}}}}};
  // A client is made for each call and no connection is kept in the object, so this const method
  // changes no member.
  httplib::Client client(origin_);
  client.set_connection_timeout(10);
  client.set_read_timeout(settings_.timeout_seconds);
  client.set_bearer_token_auth(settings_.key);
  auto res = client.Post(prefix_ + "/chat/completions", request.dump(), "application/json");
  // No response at all, such as a refused connection or a timeout. This must come before the
  // status is read, because there is no response to read it from.
  if (!res) {
    throw CoachError(502, "openai 502: the chat-completions service did not answer (" +
                              httplib::to_string(res.error()) + ")");
  }
  // Only 429 keeps its own status, so the caller can tell a rate limit from other failures. A 401
  // becomes a CoachError with status 502 whose text still begins "openai 401: ".
  if (res->status < 200 || res->status > 299) {
    throw CoachError(res->status == 429 ? 429 : 502,
                     "openai " + std::to_string(res->status) + ": " + upstream_message(res->body));
  }
  // The service's answers are outside input too: nesting is bounded before anything copies it.
  json answer, parsed;
  try {
    answer = parse_outside_json(res->body);
  } catch (const JsonTooDeep&) {
    bad_answer("was nested too deep");
  }
  // The order of the tests matters: each one makes the next lookup valid. A body that is not JSON
  // is a discarded value, fails the first test and is also reported as having no choices.
  if (!answer.is_object() || !answer.contains("choices") || !answer["choices"].is_array() ||
      answer["choices"].empty()) {
    bad_answer("had no choices");
  }
  const json& choice = answer["choices"][0];
  if (!choice.is_object()) bad_answer("had no message");
  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the function. A choice without a message gives an empty object.
  const json& message = choice.value("message", json::object());
  std::string content = text_of(message, "content");
  // The content is itself JSON written inside a string, so it needs a parse of its own, with the
  // same depth limit. Plain prose gives a discarded value and is refused as not being an object.
  try {
    parsed = parse_outside_json(content);
  } catch (const JsonTooDeep&) {
    bad_answer("was nested too deep");
  }
  if (!parsed.is_object()) bad_answer("was not a JSON object");
  return parsed;
}

// The reply text is the one part that must be there. Corrections, the done mark and the ticket
// each fall back to nothing when they are missing or malformed.
json UpstreamCoach::reply(const CoachBody& body) {
  json raw = complete(reply_prompt(body), body);
  std::string line = text_of(raw, "reply");
  if (line.empty()) bad_answer("had no reply");
  json corrections = json::array();
  if (raw.contains("corrections") && raw["corrections"].is_array()) {
    for (const auto& c : raw["corrections"]) {
      if (!c.is_object()) continue;
      std::string said = text_of(c, "said"), better = text_of(c, "better");
      // A correction needs both the learner's words and the better ones to be of use; the reason
      // may be empty.
      if (said.empty() || better.empty()) continue;
      corrections.push_back({{"said", said}, {"better", better}, {"why", text_of(c, "why")}});
    }
  }
  // "done" is true only for a real JSON true. A text such as "true", a number or a missing key
  // counts as false, so a malformed answer does not end the talk.
  json out = {
      {"reply", line},
      {"corrections", corrections},
      {"done", raw.contains("done") && raw["done"].is_boolean() && raw["done"].get<bool>()}};
  // The "ticket" key is present only when a sale is allowed: there is a travel desk and the id is
  // one of its options. Otherwise the key is left out, not set to null.
  std::string ticket = text_of(raw, "ticket");
  if (body.travel && !ticket.empty()) {
    const auto& options = body.travel->options;
    if (std::find(options.begin(), options.end(), ticket) != options.end()) out["ticket"] = ticket;
  }
  return out;
}

json UpstreamCoach::help(const CoachBody& body) {
  json raw = complete(help_prompt(body), body);
  std::string meaning = text_of(raw, "meaning");
  if (meaning.empty()) bad_answer("had no meaning");
  json ideas = list_of_texts(raw.value("ideas", json()));
  // The size is tested first because begin() + 5 needs that many elements. Seven ideas are cut to
  // the first five.
  if (ideas.size() > 5) ideas.erase(ideas.begin() + 5, ideas.end());
  return {{"meaning", meaning}, {"ideas", ideas}};
}

// Rebuilds the report key by key, so keys the prompt did not name never reach the caller. No part
// is required: a missing list comes out as an empty array.
json UpstreamCoach::report(const CoachBody& body) {
  json raw = complete(report_prompt(body), body);
  json patterns = json::array();
  if (raw.contains("patterns") && raw["patterns"].is_array()) {
    for (const auto& p : raw["patterns"]) {
      if (!p.is_object()) continue;
      json examples = json::array();
      if (p.contains("examples") && p["examples"].is_array()) {
        for (const auto& e : p["examples"]) {
          if (e.is_object())
            examples.push_back({{"said", text_of(e, "said")}, {"better", text_of(e, "better")}});
        }
      }
      patterns.push_back(
          {{"name", text_of(p, "name")}, {"rule", text_of(p, "rule")}, {"examples", examples}});
    }
  }
  // Every kept entry has all three keys, which lets the matching below read "said" and "natural"
  // without testing for them. Entries that are not objects are dropped here, which also changes
  // the count compared later.
  json rewrites = json::array();
  if (raw.contains("rewrites") && raw["rewrites"].is_array()) {
    for (const auto& r : raw["rewrites"]) {
      if (!r.is_object()) continue;
      rewrites.push_back({{"said", text_of(r, "said")},
                          {"natural", text_of(r, "natural")},
                          {"ok", r.contains("ok") && r["ok"].is_boolean() && r["ok"].get<bool>()}});
    }
  }
  // One rewrite per learner turn, in order, whatever the service sent: a turn it left out
  // is kept as said.
  std::vector<std::string> said = body.learner_texts();
  json aligned = json::array();
  for (size_t i = 0; i < said.size(); ++i) {
    json pick;
    for (const auto& r : rewrites) {
      if (to_lower(collapse_whitespace(r["said"].get<std::string>())) ==
          to_lower(collapse_whitespace(said[i]))) {
        pick = r;
        break;
      }
    }
    // Position is used only when the counts agree. With three turns and three rewrites, a second
    // one whose words were altered is still taken for the second turn; with two rewrites there is
    // no telling which turn was left out.
    if (pick.is_null() && rewrites.size() == said.size()) pick = rewrites[i];
    // Also catches a rewrite with no natural sentence. The null test must come first, since a null
    // has no "natural" to read as text. The turn then stands as its own rewrite, marked as
    // correct.
    if (pick.is_null() || pick["natural"].get<std::string>().empty()) {
      pick = {{"said", said[i]}, {"natural", said[i]}, {"ok", true}};
    }
    // Puts back the learner's exact words, as the match may have differed in case, spacing or
    // more.
    pick["said"] = said[i];
    aligned.push_back(pick);
  }
  rewrites = aligned;
  json vocabulary = json::array();
  if (raw.contains("vocabulary") && raw["vocabulary"].is_array()) {
    for (const auto& v : raw["vocabulary"]) {
      // An entry without a term is dropped. A missing meaning stays as an empty text, while an
      // empty example leaves its key out.
      if (!v.is_object() || text_of(v, "term").empty()) continue;
      json entry = {{"term", text_of(v, "term")}, {"meaning", text_of(v, "meaning")}};
      if (!text_of(v, "example").empty()) entry["example"] = text_of(v, "example");
      vocabulary.push_back(entry);
    }
  }
  return {{"headline", text_of(raw, "headline")},
          {"strengths", list_of_texts(raw.value("strengths", json()))},
          {"patterns", patterns},
          {"rewrites", rewrites},
          {"phrases", list_of_texts(raw.value("phrases", json()))},
          {"vocabulary", vocabulary}};
}

// Reports a failure as false and does not throw a CoachError. Without a key it answers at once
// with no request, and its timeouts are far shorter than a normal call's 10 seconds to connect.
bool UpstreamCoach::probe() const {
  if (settings_.key.empty()) return false;
  httplib::Client client(origin_);
  client.set_connection_timeout(3);
  client.set_read_timeout(5);
  client.set_bearer_token_auth(settings_.key);
  auto res = client.Get(prefix_ + "/models");
  return res && res->status >= 200 && res->status <= 299;
}

}  // namespace tovalune::server::coach
