/*
 * Turns words into the recogniser's phones by running espeak-ng once for a whole batch and
 * translating the IPA it prints. The words go out in a temporary file and come back through a pipe
 * as lines, which are matched to the words by position alone. Each line is cut at its separators,
 * and each piece is looked up by longest match in one or two tables, depending on the reading. A
 * sound that can't be mapped costs only its own word, while a failure to run the program throws.
 * The tables are constant and built on first use, so calls share nothing they could change.
 */
#include "transcribe/pronunciation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "transcribe/language_model.h"

// POSIX leaves this declaration to the program; the child gets the server's own environment
// through it.
extern char** environ;

namespace tovalune::server::transcribe {

namespace {

// espeak-ng's American phonemes (stress marks removed) and the CMU phones they stand for.
const std::unordered_map<std::string, std::string>& ipa_table() {
  // A listed sequence wins over its parts: "iə" gives IH R, not IY AH. One value may hold several
  // phones, separated by blanks.
  static const std::unordered_map<std::string, std::string> table = {
      // vowels and diphthongs
      {"ɑː", "AA"},
      {"ɑ", "AA"},
      {"ɒ", "AA"},
      {"a", "AA"},
      {"æ", "AE"},
      {"ʌ", "AH"},
      {"ə", "AH"},
      {"ɐ", "AH"},
      {"ɔː", "AO"},
      {"ɔ", "AO"},
      {"aʊ", "AW"},
      {"aɪ", "AY"},
      {"ɛ", "EH"},
      {"e", "EH"},
      {"ɜː", "ER"},
      {"ɜ", "ER"},
      {"ɝ", "ER"},
      {"ɚ", "ER"},
      {"eɪ", "EY"},
      {"ɪ", "IH"},
      {"ᵻ", "IH"},
      {"i", "IY"},
      {"iː", "IY"},
      {"oʊ", "OW"},
      {"o", "OW"},
      {"oː", "OW"},
      {"ɔɪ", "OY"},
      {"ʊ", "UH"},
      {"u", "UW"},
      {"uː", "UW"},
      {"ɛɹ", "EH R"},
      {"ɪɹ", "IH R"},
      {"iə", "IH R"},
      {"ʊɹ", "UH R"},
      {"ɑːɹ", "AA R"},
      {"ɑɹ", "AA R"},
      {"ɔːɹ", "AO R"},
      {"ɔɹ", "AO R"},
      {"oːɹ", "AO R"},
      {"oɹ", "AO R"},
      {"aɪɚ", "AY ER"},
      {"aɪə", "AY AH"},
      {"aʊɚ", "AW ER"},
      {"əl", "AH L"},
      {"ɚː", "ER"},
      // consonants
      {"b", "B"},
      {"d", "D"},
      {"f", "F"},
      {"ɡ", "G"},
      {"g", "G"},
      {"h", "HH"},
      {"k", "K"},
      {"l", "L"},
      {"ɫ", "L"},
      {"m", "M"},
      {"n", "N"},
      {"p", "P"},
      {"s", "S"},
      {"t", "T"},
      {"v", "V"},
      {"w", "W"},
      {"z", "Z"},
      {"ʃ", "SH"},
      {"ʒ", "ZH"},
      {"tʃ", "CH"},
      {"dʒ", "JH"},
      {"θ", "TH"},
      {"ð", "DH"},
      {"ŋ", "NG"},
      {"ɹ", "R"},
      {"r", "R"},
      {"j", "Y"},
      {"ɾ", "T"},
      {"ʔ", "T"},
      {"x", "K"},
      {"ç", "HH"},
      {"ɬ", "L"},
      {"n̩", "AH N"},
      {"l̩", "AH L"},
      {"m̩", "AH M"},
  };
  return table;
}

// Where the Brazilian voice's sounds differ from the American ones: its tap is an r and its
// reduced vowels are English ones (nasal marks are dropped before).
const std::unordered_map<std::string, std::string>& brazilian_table() {
  // Holds only the differences, and is asked before the American table for the same text: "ɾ" is R
  // here but T there.
  static const std::unordered_map<std::string, std::string> table = {
      {"ɾ", "R"},   {"x", "HH"},  {"h", "HH"},  {"ʁ", "HH"},  {"ɣ", "G"},      {"y", "IY"},
      {"e", "EY"},  {"o", "OW"},  {"ʊ", "UW"},  {"ɐ", "AH"},  {"ɛʊ", "EH W"},  {"aʊ", "AW"},
      {"ej", "EY"}, {"aj", "AY"}, {"oj", "OY"}, {"ɔj", "OY"}, {"ɛj", "EY"},    {"ʎ", "L Y"},
      {"ɲ", "N Y"}, {"ɪ", "IY"},  {"ɐʊ", "AW"}, {"ɐj", "AY"}, {"uj", "UW IY"}, {"iʊ", "IY UW"},
  };
  return table;
}

// The mark must not be empty, as an empty one would be found again forever.
std::string without(std::string text, std::string_view mark) {
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, mark.size());
  return text;
}

// One separated piece: a phoneme of the table, or else the longest table phonemes it starts
// with, one after another.
bool map_piece(std::string piece, Reading reading, std::string& out) {
  const auto& table = ipa_table();
  const auto& brazilian = brazilian_table();
  while (!piece.empty()) {
    size_t best = 0;
    std::string phones;
    // Lengths are in bytes, but a cut inside a UTF-8 character matches no key. "tʃɹ" (5 bytes)
    // misses at 5 and 4, hits "tʃ" at 3 for CH, and the next round gives R. Length comes before
    // table: in the Brazilian reading "ɪɹ" is still the American IH R, although "ɪ" alone would be
    // IY.
    for (size_t len = piece.size(); len > 0 && best == 0; --len) {
      std::string head = piece.substr(0, len);
      if (reading == Reading::brazilian) {
        if (auto it = brazilian.find(head); it != brazilian.end()) {
          best = len;
          phones = it->second;
          break;
        }
      }
      if (auto it = table.find(head); it != table.end()) {
        best = len;
        phones = it->second;
      }
    }
    if (best == 0) {
      // A length mark or a tie left alone says nothing more.
      if (piece.starts_with("ː")) {
        // For example "ɪː" is not listed: "ɪ" gives IH and the mark left over is dropped here.
        piece.erase(0, std::string_view("ː").size());
        continue;
      }
      // Phones of earlier pieces are still in the output at this point, so the caller must discard
      // it.
      return false;
    }
    out += (out.empty() ? "" : " ") + phones;
    piece.erase(0, best);
  }
  return true;
}

}  // namespace

std::string cmu_phones_from_ipa(std::string_view ipa, Reading reading) {
  std::string text(ipa);
  // Ties must go before the lookup: a "t" and "ʃ" joined by one match the key "tʃ" only without
  // it.
  for (const char* mark : {"ˈ", "ˌ", "\u0361", "\u035C"}) text = without(text, mark);
  // Nasal vowels are heard as their plain vowels by a recogniser of English.
  if (reading == Reading::brazilian) text = without(text, "\u0303");
  std::string out;
  size_t start = 0;
  // Empty pieces, from doubled separators or an empty text, are skipped. The last piece sets the
  // start to one past the size, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of("_ \n\t", start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    // One unknown sound gives up the whole word, since a pronunciation with a gap would teach the
    // recogniser a wrong one.
    if (!piece.empty() && !map_piece(piece, reading, out)) return "";
    start = end + 1;
  }
  return out;
}

std::map<std::string, std::string> espeak_pronunciations(const std::vector<std::string>& words,
                                                         Reading reading) {
  std::map<std::string, std::string> found;
  std::vector<std::string> asked;
  for (const auto& w : words) {
    // Only plain words go to espeak-ng, one per paragraph so each gets a line of its own.
    if (words_of(w) == std::vector<std::string>{w}) asked.push_back(w);
  }
  if (asked.empty()) return found;
  namespace fs = std::filesystem;
  std::string input_template = (fs::temp_directory_path() / "tovalune-words-XXXXXX").string();
  // mkstemp writes the real name over the X's, so the template is the file's path from here on.
  int fd = mkstemp(input_template.data());
  if (fd < 0) throw std::runtime_error("espeak-ng: no temporary file");
  close(fd);
  // Removes the file on every way out, the throws below included.
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } remove{input_template};
  {
    // The stream's own block closes it, so the words are written out before espeak-ng opens the
    // file.
    std::ofstream input(input_template);
    for (const auto& w : asked) input << w << "\n\n";
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("espeak-ng: no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::array<std::string, 9> args{
      "espeak-ng", "-q",           "--ipa",
      "--sep=_",   "-v",           reading == Reading::brazilian ? "pt-br" : "en-us",
      "-f",        input_template, ""};
  std::vector<char*> argv;
  // The empty last element is not passed on; the null pointer that ends the list takes its place.
  // The pointers lead into the strings of args, which must outlive the spawn.
  for (size_t i = 0; i + 1 < args.size(); ++i) argv.push_back(args[i].data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to be closed, or the read below would never see the end of the
  // output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("espeak-ng: could not be started");
  }
  std::string output;
  std::array<char, 4096> buffer;
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipe_fds[0], buffer.data(), buffer.size())) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer.data(), static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output of a run that ended by a signal or with an error code is not used, even if some lines
  // arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("espeak-ng: failed");
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    // Blank lines are dropped, so that only spoken lines count against the words asked.
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  // A line per word, or the answer can not be matched to the words.
  if (lines.size() != asked.size()) return found;
  for (size_t i = 0; i < asked.size(); ++i) {
    std::string phones = cmu_phones_from_ipa(lines[i], reading);
    if (!phones.empty()) found[asked[i]] = phones;
  }
  return found;
}

}  // namespace tovalune::server::transcribe
