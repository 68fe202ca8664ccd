#include "transcribe/recognizer.h"

#include <gtest/gtest.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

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

const std::vector<std::string> kSentences = {
    "Tovalune is a small town.", "Pipzel plays football on Sunday.",
    "The cat sleeps under the table.", "We eat rice and beans for lunch."};

// The build's course, so the model is as large as the app's, with the given sentences and two more.
std::string course_file(const TempDir& dir, const std::vector<std::string>& sentences) {
  std::ofstream course(dir.path / "course.txt");
  std::ifstream built(TOVALUNE_COURSE_SENTENCES);
  course << built.rdbuf();
  for (const auto& s : sentences) course << s << "\n";
  course << "I like green apples.\nShe reads a book every night.\n";
  return (dir.path / "course.txt").string();
}

// The words heard are mostly the sentence's own, closer to it than to any other of the list.
void expect_heard_as(const std::string& heard, size_t own, const std::vector<std::string>& list,
                     double at_least = 0.75) {
  std::vector<std::string> words = transcribe::words_of(heard);
  double mine = word_overlap(words, transcribe::words_of(list[own]));
  EXPECT_GE(mine, at_least) << list[own] << " heard as: " << heard_text(words);
  for (size_t o = 0; o < list.size(); ++o) {
    if (o == own) continue;
    EXPECT_LT(word_overlap(words, transcribe::words_of(list[o])), mine) << heard;
  }
}

TEST(Recognizer, DecodersAtOnceKeepTheirOwnPrompts) {
  TempDir dir;
  const auto& sentences = kSentences;
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.course_sentences = course_file(dir, sentences);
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
  for (size_t k = 0; k < heard.size(); ++k)
    expect_heard_as(heard[k].get(), k % sentences.size(), sentences);
  // Without a prompt the general model listens, and silence is nothing.
  EXPECT_EQ(recognizer.transcribe(transcribe::Clip{std::vector<int16_t>(16000, 0)}), "");
  EXPECT_EQ(recognizer.transcribe(transcribe::Clip{std::vector<int16_t>(16000, 0)}, sentences[0]),
            "");
}

// Decoders start while others decode, prompted and free speech mixed, on more threads than
// decoders: every answer is the one its clip and prompt give.
TEST(Recognizer, DecodersStartingWhileOthersDecodeStayApart) {
  TempDir dir;
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.course_sentences = course_file(dir, kSentences);
  settings.decoders = 4;
  transcribe::Recognizer recognizer(settings);
  // Free speech on the general model: a sentence of common words.
  const std::string free_speech = "I want to go to London.";
  std::vector<transcribe::Clip> clips;
  for (const auto& s : kSentences) clips.push_back(clip_of(s));
  transcribe::Clip free_clip = clip_of(free_speech);
  // What one decoder alone hears in the free-speech clip, the answer every decoder must give.
  const std::string alone = recognizer.transcribe(free_clip);
  ASSERT_FALSE(alone.empty());

  constexpr int kThreads = 6;
  constexpr int kClipsEach = 4;
  std::vector<std::vector<std::string>> heard(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int c = 0; c < kClipsEach; ++c) {
        size_t i = static_cast<size_t>(t + c) % kSentences.size();
        bool prompted = (t + c) % 3 != 0;
        heard[t].push_back(prompted ? recognizer.transcribe(clips[i], kSentences[i])
                                    : recognizer.transcribe(free_clip));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < kClipsEach; ++c) {
      size_t i = static_cast<size_t>(t + c) % kSentences.size();
      if ((t + c) % 3 != 0) {
        // A word may go amiss after another clip; another request's sentence may not come.
        expect_heard_as(heard[t][c], i, kSentences, 0.6);
      } else {
        EXPECT_EQ(heard[t][c], alone) << "thread " << t << ", clip " << c;
      }
    }
  }
}

// The library's log is one stream for the process: a decoder starting must not swap it (and
// close the old one) under decoders writing to it.
TEST(Recognizer, StartingDecodersLeavesTheSharedLogAlone) {
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.decoders = 3;
  transcribe::Recognizer recognizer(settings);
  FILE* log = err_get_logfp();
  EXPECT_EQ(log, nullptr) << "the library's log is on";
  // Three at once make the pool start its other two decoders.
  transcribe::Clip silence{std::vector<int16_t>(16000, 0)};
  std::vector<std::future<std::string>> heard;
  for (int i = 0; i < 3; ++i) {
    heard.push_back(std::async(std::launch::async, [&] { return recognizer.transcribe(silence); }));
  }
  for (auto& h : heard) EXPECT_EQ(h.get(), "");
  EXPECT_EQ(err_get_logfp(), log);
}

// The answer is the clip's own, not the one the decoder's last clips tune it toward: each clip
// is heard the same after other clips (louder, another voice, noise) in another order.
TEST(Recognizer, AClipIsHeardTheSameWhateverCameBefore) {
  TempDir dir;
  transcribe::RecognizerSettings settings;
  settings.model_folder = TOVALUNE_SPHINX_MODEL;
  settings.course_sentences = course_file(dir, kSentences);
  transcribe::Recognizer recognizer(settings);
  std::vector<transcribe::Clip> clips;
  for (const auto& s : kSentences) clips.push_back(clip_of(s));
  transcribe::Clip loud = clip_of("I want to go to London.");
  for (auto& s : loud.samples) s = static_cast<int16_t>(std::clamp(s * 4, -32768, 32767));
  transcribe::Clip noise{std::vector<int16_t>(32000)};
  for (size_t i = 0; i < noise.samples.size(); ++i) {
    noise.samples[i] = static_cast<int16_t>((i * 7919 % 2001) - 1000);
  }
  for (bool prompted : {false, true}) {
    auto prompt = [&](size_t i) { return prompted ? kSentences[i] : std::string(); };
    std::vector<std::string> first;
    for (size_t i = 0; i < clips.size(); ++i)
      first.push_back(recognizer.transcribe(clips[i], prompt(i)));
    recognizer.transcribe(loud);
    recognizer.transcribe(noise, kSentences[0]);
    for (size_t i = clips.size(); i-- > 0;) {
      EXPECT_EQ(recognizer.transcribe(clips[i], prompt(i)), first[i])
          << kSentences[i] << ", prompted " << prompted;
    }
  }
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
