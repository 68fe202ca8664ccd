#pragma once
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tovalune::server {

// Workers, each owning one engine (a decoder, a synthesis process, a client), fed from one
// queue of bounded length. A job that finds the queue full is refused at once, so a caller
// can answer "busy" instead of waiting: slow engines never pile up waiting requests.
template <class Engine>
class WorkPool {
 public:
  using Job = std::function<void(Engine&)>;

  // One thread per engine; at most `capacity` jobs wait beyond those being worked on. A
  // positive `niceness` lowers the workers' scheduling priority, so that answering
  // connections keeps the processor first when every engine is busy.
  WorkPool(std::vector<std::unique_ptr<Engine>> engines, size_t capacity, int niceness = 0)
      : capacity_(capacity), engines_(std::move(engines)) {
    if (engines_.empty()) throw std::invalid_argument("a work pool needs at least one engine");
    for (auto& engine : engines_) {
      threads_.emplace_back([this, e = engine.get(), niceness] {
        // On Linux the niceness belongs to each thread; batch scheduling keeps a busy engine
        // from delaying a woken connection thread.
        if (niceness > 0) {
          sched_param none{};
          sched_setscheduler(0, SCHED_BATCH, &none);
          setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
        }
        work(*e);
      });
    }
  }

  // Finishes the jobs already taken, drops the waiting ones (their callers learn nothing:
  // a job must not be the only owner of a promise it has to keep) and joins the workers.
  ~WorkPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      waiting_.clear();
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
  }

  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues the job; false, at once, when the queue is full or the pool is stopping.
  bool try_submit(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || waiting_.size() >= capacity_) return false;
      waiting_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
  }

  size_t workers() const { return engines_.size(); }
  size_t capacity() const { return capacity_; }
  // Jobs waiting for a worker (not those being worked on).
  size_t waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
  }

 private:
  void work(Engine& engine) {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        job = std::move(waiting_.front());
        waiting_.pop_front();
      }
      try {
        job(engine);
      } catch (const std::exception& e) {
        // Jobs answer their own failures; one that escapes must not end the worker.
        std::cerr << "tovalune-server: work pool: " << e.what() << "\n";
      } catch (...) {
        std::cerr << "tovalune-server: work pool: unknown failure\n";
      }
    }
  }

  const size_t capacity_;
  std::vector<std::unique_ptr<Engine>> engines_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Jobs that need no engine of their own (an outside service's client is made per call).
struct NoEngine {};

inline std::vector<std::unique_ptr<NoEngine>> no_engines(size_t count) {
  std::vector<std::unique_ptr<NoEngine>> out;
  for (size_t i = 0; i < count; ++i) out.push_back(std::make_unique<NoEngine>());
  return out;
}

}  // namespace tovalune::server
