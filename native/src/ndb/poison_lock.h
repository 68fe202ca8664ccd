// A mutex that remembers when a holder failed unexpectedly inside it. Reported failures
// (ndb::Error) leave it usable; any other exception poisons it, and every later holder is refused.
#pragma once

#include <mutex>

#include "ndb/error.h"

namespace tovalune::ndb {

class PoisonLock {
 public:
  template <class F>
  auto with(F&& f) -> decltype(f()) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (poisoned_) throw Error("poisoned lock: another task failed inside");
    try {
      return f();
    } catch (const Error&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
};

}  // namespace tovalune::ndb
