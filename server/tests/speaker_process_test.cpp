/*
 * Drives the real worker process behind SpeakerProcess and compares process ids to tell whether it
 * was kept or replaced. A killed worker costs one failed call before a new one serves; an unknown
 * voice costs only that call.
 */
#include "speech/speaker_process.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace tovalune::server::speech {
namespace {

TEST(SpeakerProcess, SpeaksInItsOwnProcessAndIsReplacedWhenItDies) {
  SpeakerProcess speaker;
  EXPECT_FALSE(speaker.version().empty());
  pid_t first = speaker.pid();
  ASSERT_GT(first, 0);
  EXPECT_NE(first, getpid());
  std::string mp3 = speaker.mp3("Good morning.", voice_params("coral", ""));
  ASSERT_GT(mp3.size(), 500u);
  // The cast matters where char is signed: the byte 0xFF would otherwise compare as -1, not 255.
  EXPECT_EQ(static_cast<unsigned char>(mp3[0]), 0xFF);

  kill(first, SIGKILL);
  EXPECT_THROW(speaker.mp3("Good morning.", voice_params("coral", "")), std::runtime_error);
  EXPECT_NE(speaker.pid(), first);
  EXPECT_EQ(speaker.mp3("Good morning.", voice_params("coral", "")), mp3);
}

TEST(SpeakerProcess, AnUnknownVoiceIsAnErrorAndTheWorkerServesOn) {
  SpeakerProcess speaker;
  VoiceParams bad = voice_params("coral", "");
  bad.espeak_voice = "xx-nowhere";
  EXPECT_THROW(speaker.mp3("Hello.", bad), std::runtime_error);
  pid_t pid = speaker.pid();
  EXPECT_GT(speaker.mp3("Hello.", voice_params("coral", "")).size(), 200u);
  EXPECT_EQ(speaker.pid(), pid);
}

}  // namespace
}  // namespace tovalune::server::speech
