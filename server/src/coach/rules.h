#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tovalune::server::coach {

struct Correction {
  std::string said;    // the learner's sentence as it was said
  std::string better;  // the same sentence with this one error fixed
  std::string why;     // a short reason in plain English
};

struct Vocabulary {
  std::string term;
  std::string meaning;  // in Brazilian Portuguese
  std::string example;
};

// One error found in a learner's turn, with the rule that found it.
struct Finding {
  std::string rule;  // the rule's name, the same for every finding of that rule
  Correction correction;
  Vocabulary vocabulary;
};

// The errors that Brazilian learners of English make most, found sentence by sentence:
// "I have 20 years", "I am agree", "people is", a missing subject, questions without "do",
// "I am with hunger", "more cheap", "didn't went", "depends of" and more. Each sentence
// with an error gives one finding per rule that matches it.
std::vector<Finding> check_turn(std::string_view text);

// The turn with every rule's fix applied.
std::string correct_turn(std::string_view text);

}  // namespace tovalune::server::coach
