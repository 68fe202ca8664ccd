// Work handed to worker threads that must still happen in the order it was asked for (the
// keyring: a token set and then removed must not end up stored).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tovalune::shell {

class InOrder {
 public:
  // Called where the order is known (the main thread, as messages arrive).
  std::uint64_t take_turn() {
    std::lock_guard lock(mutex_);
    return next_++;
  }

  // On a worker: waits for the turns before this one to end, runs `work`, then lets the next
  // turn go (also when `work` throws).
  template <typename Work>
  auto run(std::uint64_t turn, Work&& work) {
    {
      std::unique_lock lock(mutex_);
      turn_done_.wait(lock, [&] { return serving_ == turn; });
    }
    struct Next {
      InOrder* self;
      ~Next() {
        {
          std::lock_guard lock(self->mutex_);
          self->serving_ += 1;
        }
        self->turn_done_.notify_all();
      }
    } next{this};
    return work();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_done_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace tovalune::shell
