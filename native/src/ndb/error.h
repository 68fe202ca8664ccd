// The one failure type of the SQLite bridge: what() is the exact text the page receives.
#pragma once

#include <stdexcept>

namespace tovalune::ndb {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tovalune::ndb
