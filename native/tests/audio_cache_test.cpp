// The audio cache on real files in a temporary configuration directory. Large folders are made of
// sparse files, so the trim limits are exercised at their exact byte counts without using the disk.
#include "audio_cache/audio_cache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "audio_cache/commands.h"
#include "ndb/base64.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tovalune::audio_cache::AudioCache;
using tovalune::audio_cache::Bytes;
using tovalune::audio_cache::file_name_for;
using tovalune::audio_cache::kTrimTarget;
using tovalune::audio_cache::kTrimThreshold;

constexpr std::uintmax_t MiB = 1024 * 1024;

class AudioCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tovalune::testing::fresh_test_dir("audio-cache");
    config_ = root_ / "config" / "in.zarvo.tovalune";
    former_ = root_ / "cache" / "in.zarvo.tovalune";
  }
  void TearDown() override { fs::remove_all(root_); }

  AudioCache make_cache() {
    return AudioCache([this] { return config_; }, [this] { return std::optional(former_); });
  }

  // A file of `size` bytes (sparse) whose modification time is `age` seconds before the start of
  // the test (one fixed instant, so equal ages are equal times).
  void make_file(const fs::path& path, std::uintmax_t size, int age,
                 const std::string& start = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << start;
    fs::resize_file(path, size);
    fs::last_write_time(path, start_ - std::chrono::seconds(age));
  }

  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }

  static std::uintmax_t total_in(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) total += e.file_size();
    return total;
  }

  fs::path root_, config_, former_;
  const fs::file_time_type start_ = fs::file_time_type::clock::now();
};

TEST_F(AudioCacheTest, KeyMapsToItsSha256HexNameAndMp3) {
  // The SHA-256 of the empty string and of "abc" are published test vectors.
  EXPECT_EQ(file_name_for(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.mp3");
  EXPECT_EQ(file_name_for("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.mp3");
  const std::string key("v\0coral\0Speak clearly.\0I, a student.\0land w1", 44);
  const std::string name = file_name_for(key);
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{64}\\.mp3")));
  EXPECT_EQ(file_name_for(key), name);
  EXPECT_NE(file_name_for(key.substr(0, 30)), name);  // the bytes after a U+0000 count
}

TEST_F(AudioCacheTest, GetBeforePutIsEmptyThenGivesThePutBytes) {
  auto cache = make_cache();
  EXPECT_TRUE(cache.get("Hello").empty());
  cache.put("Hello", "AAEC/w==");
  EXPECT_EQ(cache.get("Hello"), (Bytes{0x00, 0x01, 0x02, 0xff}));
  EXPECT_EQ(cache.path_for("Hello"), config_ / "tts" / file_name_for("Hello"));
  EXPECT_TRUE(fs::is_regular_file(config_ / "tts" / file_name_for("Hello")));
  cache.put("Hello", "");  // replaces the whole content
  EXPECT_TRUE(cache.get("Hello").empty());
  EXPECT_TRUE(cache.get("Other").empty());
}

TEST_F(AudioCacheTest, InvalidBase64FailsAndLeavesTheFileAlone) {
  auto cache = make_cache();
  cache.put("k", "b2xk");  // "old"
  for (const char* bad : {"b2x", "b2x!", "b2xk\n", "=b2x", "b2x-"}) {
    try {
      cache.put("k", bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "audio_cache: the audio is not valid Base64");
    }
    EXPECT_EQ(cache.get("k"), (Bytes{'o', 'l', 'd'}));
  }
}

TEST_F(AudioCacheTest, UnknownConfigurationDirectoryFailsBothWithItsText) {
  AudioCache cache([]() -> fs::path { throw std::runtime_error("no configuration directory"); },
                   [] { return std::optional<fs::path>(); });
  EXPECT_THROW(
      {
        try {
          cache.get("k");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "no configuration directory");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(cache.put("k", "AA=="), std::runtime_error);
}

// A put whose write is cut short (here by the file-size limit) must leave the old content, and no
// stray file under the key's name.
TEST_F(AudioCacheTest, InterruptedPutLeavesTheOldContent) {
  auto cache = make_cache();
  cache.put("k", "b2xk");
  const Bytes big(64 * 1024, 0x55);
  const std::string big64 = tovalune::ndb::encode_base64(big.data(), big.size());

  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    cache.put("k", big64);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(error, std::strerror(EFBIG));
  EXPECT_EQ(cache.get("k"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(names_in(config_ / "tts"), std::set<std::string>{file_name_for("k")});
  cache.put("k", big64);  // without the limit the same put succeeds
  EXPECT_EQ(cache.get("k"), big);
}

TEST_F(AudioCacheTest, WriteFailureGivesTheFileSystemText) {
  auto cache = make_cache();
  fs::create_directories(cache.path_for("k"));  // a folder where the file would go
  try {
    cache.put("k", "AA==");
    ADD_FAILURE() << "put over a folder succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::strerror(EISDIR));
  }
  EXPECT_EQ(names_in(config_ / "tts"), std::set<std::string>{file_name_for("k")});
}

TEST_F(AudioCacheTest, AnEntryThatCannotBeReadIsAMiss) {
  auto cache = make_cache();
  fs::create_directories(cache.path_for("folder"));  // a folder where the file would be
  EXPECT_TRUE(cache.get("folder").empty());
  tovalune::shell::CommandSet commands;
  tovalune::audio_cache::register_commands(commands, cache);
  const nlohmann::json key = {{"key", "folder"}};
  auto reply = commands.call("audio_cache_get", &key);
  ASSERT_TRUE(std::holds_alternative<tovalune::shell::Bytes>(reply));
  EXPECT_TRUE(std::get<tovalune::shell::Bytes>(reply).empty());
}

TEST_F(AudioCacheTest, PutIntoAFolderThatCannotBeMadeGivesItsCause) {
  // sysfs refuses new folders even to root, like a read-only configuration folder does; the
  // cause is the folder's, not a missing file's.
  const fs::path refused = "/sys/tovalune-audio-cache-test";
  ASSERT_NE(::mkdir(refused.c_str(), 0777), 0) << "the refusing folder was created";
  const std::string cause = std::strerror(errno);
  ASSERT_NE(cause, std::strerror(ENOENT));
  AudioCache cache([refused] { return refused; }, [] { return std::nullopt; });
  try {
    cache.put("k", "AA==");
    ADD_FAILURE() << "put without a folder succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), cause);
  }
  EXPECT_TRUE(cache.get("k").empty());
}

struct TrimCase {
  const char* name;
  std::vector<std::pair<std::uintmax_t, int>> files;  // size and age in seconds, named f0, f1, ...
  std::set<std::string> kept;
};

void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class AudioCacheTrim : public AudioCacheTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(AudioCacheTrim, KeepsTheNewestFiles) {
  const auto& c = GetParam();
  const fs::path tts = config_ / "tts";
  for (std::size_t i = 0; i < c.files.size(); ++i)
    make_file(tts / ("f" + std::to_string(i)), c.files[i].first, c.files[i].second);
  auto cache = make_cache();
  cache.get("anything");
  EXPECT_EQ(names_in(tts), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, AudioCacheTrim,
    ::testing::Values(
        // Exactly the threshold: nothing goes.
        TrimCase{
            "AtThreshold", {{100 * MiB, 30}, {100 * MiB, 20}, {100 * MiB, 10}}, {"f0", "f1", "f2"}},
        // One byte more: the oldest go until at most the target is left (exactly 200 MiB here).
        TrimCase{"OneByteOver",
                 {{1, 40}, {100 * MiB, 30}, {100 * MiB, 20}, {100 * MiB, 10}},
                 {"f2", "f3"}},
        // Stops as soon as the total is at most the target, here just under it.
        TrimCase{"StopsUnderTarget",
                 {{100 * MiB + 200, 30}, {kTrimTarget - 100, 20}, {50, 10}},
                 {"f1", "f2"}},
        // Equal times: the smaller goes first, whatever the path.
        TrimCase{"TieBySize", {{130 * MiB, 10}, {120 * MiB, 10}, {60 * MiB, 5}}, {"f0", "f2"}},
        // Equal times and sizes: by path.
        TrimCase{"TieByPath", {{120 * MiB, 10}, {120 * MiB, 10}, {70 * MiB, 5}}, {"f1", "f2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioCacheTest, AnUndeletableFileStaysCountsAndNewerOnesGoInstead) {
  const fs::path tts = config_ / "tts";
  make_file(tts / "stuck", 120 * MiB, 40);
  make_file(tts / "a", 100 * MiB, 30);
  make_file(tts / "b", 90 * MiB, 20);
  make_file(tts / "c", 10 * MiB, 10);
  ASSERT_GT(total_in(tts), kTrimThreshold);
  tovalune::audio_cache::trim(tts, [](const fs::path& p) {
    return p.filename() != "stuck" && tovalune::audio_cache::remove_file(p);
  });
  // 320 → (stuck stays) 220 after a → 130 after b: at most the target, so c stays.
  EXPECT_EQ(names_in(tts), (std::set<std::string>{"stuck", "c"}));
}

TEST_F(AudioCacheTest, TrimRunsOncePerRun) {
  auto cache = make_cache();
  cache.get("first");
  const fs::path tts = config_ / "tts";
  make_file(tts / "old", 200 * MiB, 20);
  make_file(tts / "new", 150 * MiB, 10);
  cache.put("k", "AA==");
  EXPECT_EQ(names_in(tts), (std::set<std::string>{"old", "new", file_name_for("k")}));
  auto next_run = make_cache();
  next_run.get("k");
  EXPECT_EQ(names_in(tts), (std::set<std::string>{"new", file_name_for("k")}));
}

TEST_F(AudioCacheTest, FormerFolderMovesOnlyWhenTheNewOneDoesNotExist) {
  make_file(former_ / "tts" / file_name_for("moved"), 3, 5, "abc");
  auto cache = make_cache();
  EXPECT_EQ(cache.get("moved"), (Bytes{'a', 'b', 'c'}));
  EXPECT_FALSE(fs::exists(former_ / "tts"));

  // Both exist on a later run: the former one is left alone.
  make_file(former_ / "tts" / file_name_for("left"), 3, 5, "xyz");
  auto next_run = make_cache();
  EXPECT_TRUE(next_run.get("left").empty());
  EXPECT_TRUE(fs::exists(former_ / "tts" / file_name_for("left")));
  EXPECT_EQ(next_run.get("moved"), (Bytes{'a', 'b', 'c'}));
}

TEST_F(AudioCacheTest, FirstCallsArrivingTogetherPrepareOnce) {
  make_file(former_ / "tts" / file_name_for("moved"), 3, 5, "abc");
  // The former folder is looked up only by the preparation, so its lookups count the runs.
  std::atomic<int> preparations{0};
  AudioCache cache([this] { return config_; },
                   [&] {
                     ++preparations;
                     return std::optional(former_);
                   });
  std::vector<std::thread> threads;
  std::vector<Bytes> got(8);
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = cache.get("moved"); });
  for (auto& t : threads) t.join();
  for (const auto& bytes : got) EXPECT_EQ(bytes, (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(preparations.load(), 1);
}

TEST_F(AudioCacheTest, CommandsReplyRawBytesAndNothing) {
  auto cache = make_cache();
  tovalune::shell::CommandSet commands;
  tovalune::audio_cache::register_commands(commands, cache);
  const nlohmann::json key = {{"key", "Hi"}};
  auto miss = commands.call("audio_cache_get", &key);
  ASSERT_TRUE(std::holds_alternative<tovalune::shell::Bytes>(miss));
  EXPECT_TRUE(std::get<tovalune::shell::Bytes>(miss).empty());
  const nlohmann::json put = {{"key", "Hi"}, {"audio", "SGk="}};
  EXPECT_EQ(std::get<nlohmann::json>(commands.call("audio_cache_put", &put)), nullptr);
  EXPECT_EQ(std::get<tovalune::shell::Bytes>(commands.call("audio_cache_get", &key)),
            (tovalune::shell::Bytes{'H', 'i'}));
}

}  // namespace
