// A fixed set of threads over the indexes 0 ... n - 1.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A thread of a set the caller starts together, the k-th of them (from 0).
// A new thread starts on its creator's CPU and shares it until the
// scheduler moves it, which took 10 to 50 ms here, while the creator reads
// on; on Linux it is therefore placed first on the k-th CPU the process may
// use after the caller's, and then let run on any of them again.
std::thread StartWorker(std::size_t k, std::function<void()> fn);

// Calls fn(i) for every i < n on up to cThreads threads (the caller's one
// among them), each index once, in no fixed order. When calls throw, the
// exception of the lowest such index is rethrown after all threads end, so
// a failing run reports the same error for any thread count.
void ParallelFor(std::size_t n, int cThreads, const std::function<void(std::size_t)>& fn);

// ParallelFor begun on up to cThreads - 1 threads of its own, so that the
// caller can do other work first; Finish() lends the caller's thread, waits
// for every index and rethrows as ParallelFor does. Destroyed unfinished,
// it starts no further index and waits for those running.
class ParallelJobs {
 public:
  ParallelJobs(std::size_t n, int cThreads, std::function<void(std::size_t)> fn);
  ~ParallelJobs();
  ParallelJobs(const ParallelJobs&) = delete;
  ParallelJobs& operator=(const ParallelJobs&) = delete;
  void Finish();

 private:
  void Work();

  const std::size_t n_;
  const std::function<void(std::size_t)> fn_;
  std::atomic<std::size_t> iNext_{0};
  std::mutex mtx_;
  std::exception_ptr pFirst_;
  std::size_t iFirst_;
  std::vector<std::thread> vThreads_;
};
