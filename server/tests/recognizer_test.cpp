#include "transcribe/recognizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "speech/synthesizer.h"
#include "test_support.h"
#include "transcribe/language_model.h"

namespace tovalune::server::testing {
namespace {

// A sentence spoken by espeak-ng and resampled to 16 kHz by sox.
transcribe::Clip clip_of(const std::string& sentence) {
  auto& synth = speech::Synthesizer::instance();
  speech::VoiceParams params = speech::voice_params("ash", speech::style::kTutor);
  std::string wav = transcribe::make_wav(synth.samples(sentence, params),
                                         static_cast<uint32_t>(synth.sample_rate()));
  TempDir dir;
  { std::ofstream(dir.path / "in.wav", std::ios::binary) << wav; }
  EXPECT_EQ(run_command("sox -R '" + (dir.path / "in.wav").string() + "' -r 16000 -c 1 -b 16 '" +
                        (dir.path / "out.wav").string() + "' pad 0.3 0.3"),
            0);
  std::ifstream in(dir.path / "out.wav", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return transcribe::parse_wav(bytes.str());
}

std::string heard_text(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += w + " ";
  return out;
}

TEST(Recognizer, DecodersAtOnceKeepTheirOwnPrompts) {
  TempDir dir;
  const std::vector<std::string> sentences = {
      "Tovalune is a small town.", "Pipzel plays football on Sunday.",
      "The cat sleeps under the table.", "We eat rice and beans for lunch."};
  {
    std::ofstream course(dir.path / "course.txt");
    // The build's course, so the model is as large as the app's.
    std::ifstream built(TOVALUNE_COURSE_SENTENCES);
    course << built.rdbuf();
    for (const auto& s : sentences) course << s << "\n";
    course << "I like green apples.\nShe reads a book every night.\n";
  }
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.course_sentences = (dir.path / "course.txt").string();
  settings.decoders = 3;
  transcribe::Recognizer recognizer(settings);
  EXPECT_GT(recognizer.course_sentences(), 1000u);
  // The course's names the dictionary lacks got pronunciations.
  EXPECT_TRUE(recognizer.added_words().count("tovalune"));
  EXPECT_TRUE(recognizer.added_words().count("pipzel"));
  EXPECT_FALSE(recognizer.added_words().count("football"));

  std::vector<transcribe::Clip> clips;
  for (const auto& s : sentences) clips.push_back(clip_of(s));
  // Each sentence twice, more requests than decoders, all at once.
  std::vector<std::future<std::string>> heard;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sentences.size(); ++i) {
      heard.push_back(std::async(std::launch::async,
                                 [&, i] { return recognizer.transcribe(clips[i], sentences[i]); }));
    }
  }
  // Each is heard as its own sentence, not as one another request was listening for.
  for (size_t k = 0; k < heard.size(); ++k) {
    size_t own = k % sentences.size();
    std::vector<std::string> words = transcribe::words_of(heard[k].get());
    double mine = word_overlap(words, transcribe::words_of(sentences[own]));
    EXPECT_GE(mine, 0.75) << sentences[own] << " heard as: " << heard_text(words);
    for (size_t o = 0; o < sentences.size(); ++o) {
      if (o != own) EXPECT_LT(word_overlap(words, transcribe::words_of(sentences[o])), mine);
    }
  }
  // Without a prompt the general model listens, and silence is nothing.
  EXPECT_EQ(recognizer.transcribe(transcribe::Clip{std::vector<int16_t>(16000, 0)}), "");
  EXPECT_EQ(recognizer.transcribe(transcribe::Clip{std::vector<int16_t>(16000, 0)}, sentences[0]),
            "");
}

TEST(Recognizer, WithoutCourseSentencesThePromptChangesNothing) {
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.course_sentences = "/nonexistent/course.txt";
  transcribe::Recognizer recognizer(settings);
  EXPECT_FALSE(recognizer.has_course_model());
  transcribe::Clip clip = clip_of("I want to go to London.");
  EXPECT_EQ(recognizer.transcribe(clip, "Tovalune is a small town."), recognizer.transcribe(clip));
}

TEST(Recognizer, AMissingModelIsAClearError) {
  transcribe::RecognizerSettings settings;
  settings.model_folder = "/nonexistent";
  try {
    transcribe::Recognizer recognizer(settings);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no model file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tovalune::server::testing
