// A temporary folder of the running test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tovalune::testing {

// A path under the temporary directory named after the process and the running test, so that
// tests run side by side never share one. Whatever a crashed earlier run left there is removed;
// the folder itself is not created, as some tests check who creates it.
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + "-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  return dir;
}

}  // namespace tovalune::testing
