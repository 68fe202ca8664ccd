// The application's identity, packaged with the executable.
#pragma once

namespace tovalune::shell {

inline constexpr const char* kProductName = "Tovalune";
inline constexpr const char* kVersion = "0.1.7";
inline constexpr const char* kIdentifier = "in.zarvo.tovalune";

}  // namespace tovalune::shell
