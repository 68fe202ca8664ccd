// The application's identity, packaged with the executable.
#pragma once

namespace tovalune::shell {

inline constexpr const char* kProductName = "Tovalune";
// The version the shell reports to WebDriver sessions.
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionMicro = 7;
inline constexpr const char* kIdentifier = "in.zarvo.tovalune";

}  // namespace tovalune::shell
