// What the server keeps on disk: private folders and files, the speech cache's key and trim.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "access/access.h"
#include "common/private_files.h"
#include "speech/speech_cache.h"
#include "test_support.h"

namespace tovalune::server::testing {
namespace {

namespace fs = std::filesystem;

// The mask 07777 keeps the setuid, setgid and sticky bits too, so an expected 0700 also says that
// none of them is set.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(Storage, FoldersAndFilesAreTheOwnersAlone) {
  TempDir dir;
  fs::path open_folder = dir.path / "was-open";
  fs::create_directories(open_folder);
  // Opens the folder to everyone whatever the umask is, so the 0700 below can only come from
  // make_private_folder tightening a folder that already exists.
  fs::permissions(open_folder, fs::perms::all, fs::perm_options::replace);
  make_private_folder(open_folder);
  EXPECT_EQ(mode_of(open_folder), 0700u);

  fs::path tokens = dir.path / "data" / "api-token-hashes";
  // The "data" folder is not there yet: add_token has to create it, and create it private.
  access::add_token(tokens);
  EXPECT_EQ(mode_of(dir.path / "data"), 0700u);
  EXPECT_EQ(mode_of(tokens), 0600u);

  speech::SpeechCache cache(dir.path / "cache");
  cache.put("k", "audio bytes");
  EXPECT_EQ(mode_of(dir.path / "cache"), 0700u);
  EXPECT_EQ(mode_of(dir.path / "cache" / "k.mp3"), 0600u);
  EXPECT_EQ(cache.get("k"), "audio bytes");
}

TEST(Storage, ATokenFileIsNeverReadableByOthersEvenAtFirst) {
  TempDir dir;
  // A umask that would leave new files readable by everyone.
  mode_t before = umask(0);
  fs::path file = dir.path / "tokens";
  append_private_file(file, "x\n");
  // The umask belongs to the whole process, so it is put back before anything else creates files.
  umask(before);
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(SpeechCache, StylesThatSpeakAlikeShareOneEntry) {
  using speech::voice_params;
  const std::string tag = "espeak-ng-1.51-abc";
  auto key = [&](const char* voice, const std::string& style) {
    return speech::SpeechCache::key_of(tag, voice_params(voice, style), "Hello there.");
  };
  EXPECT_EQ(key("coral", "any words at all"), key("coral", std::string(speech::style::kTutor)));
  // Neither text is a known style, so both give the same voice parameters and with them the same
  // key.
  EXPECT_EQ(key("coral", "please be cheerful"), key("coral", "please be grumpy"));
  EXPECT_NE(key("coral", std::string(speech::style::kSlow)), key("coral", "plain"));
  EXPECT_NE(key("coral", std::string(speech::style::kBritish)), key("coral", "plain"));
  EXPECT_NE(key("onyx", "plain"), key("coral", "plain"));
  EXPECT_NE(speech::SpeechCache::key_of(tag, voice_params("coral", ""), "Hello."),
            speech::SpeechCache::key_of(tag, voice_params("coral", ""), "Hello!"));
}

TEST(SpeechCache, TrimsTheLeastRecentlyUsedPastTheThreshold) {
  TempDir dir;
  const std::string kilobyte(1000, 'a');
  // Trimming starts above 3500 bytes and goes on until at most 2000 are left.
  speech::SpeechCache cache(dir.path, 3500, 2000);
  for (const char* k : {"one", "two", "three"}) {
    cache.put(k, kilobyte);
    // Keeps the times of use apart, so that the order of the entries is clear.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(cache.get("one"));  // used again: now the most recent
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(cache.size(), 3000u);
  cache.put("four", kilobyte);  // 4000 > 3500: trimmed down to 2000
  // From the oldest use on, the order is two, three, one, four: removing two leaves 3000 bytes,
  // removing three leaves 2000.
  EXPECT_EQ(cache.size(), 2000u);
  EXPECT_FALSE(cache.get("two"));
  EXPECT_FALSE(cache.get("three"));
  EXPECT_TRUE(cache.get("one"));
  EXPECT_TRUE(cache.get("four"));

  // A cache opened on a folder already past the threshold trims it at once.
  for (const char* k : {"five", "six"}) cache.put(k, kilobyte);
  // Adding six made 4000 bytes, which the first cache cut to 2000; that is above the new threshold
  // of 1500.
  speech::SpeechCache reopened(dir.path, 1500, 1000);
  EXPECT_LE(reopened.size(), 1000u);
}

}  // namespace
}  // namespace tovalune::server::testing
