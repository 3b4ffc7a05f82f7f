// Threads that take the next index from one atomic counter: windows differ
// in cost, so a shared counter balances them better than fixed slices.
#include "genome/parallel.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

std::thread StartWorker(std::size_t k, std::function<void()> fn) {
  std::thread t(std::move(fn));
#if defined(__linux__)
  // A hint only: on any failure the thread runs where the scheduler puts it.
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) return t;
  std::vector<int> vCpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) vCpus.push_back(c);
  const int iNow = sched_getcpu();
  const auto it = std::find(vCpus.begin(), vCpus.end(), iNow);
  const std::size_t iFrom = it == vCpus.end() ? 0 : static_cast<std::size_t>(it - vCpus.begin());
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(vCpus[(iFrom + 1 + k) % vCpus.size()], &one);
  if (pthread_setaffinity_np(t.native_handle(), sizeof one, &one) == 0)
    pthread_setaffinity_np(t.native_handle(), sizeof all, &all);
#else
  (void)k;
#endif
  return t;
}

ParallelJobs::ParallelJobs(std::size_t n, int cThreads, std::function<void(std::size_t)> fn)
    : n_(n), fn_(std::move(fn)), iFirst_(n) {
  const std::size_t cExtra =
      cThreads > 1 && n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(cThreads), n) - 1 : 0;
  vThreads_.reserve(cExtra);
  for (std::size_t t = 0; t < cExtra; ++t) vThreads_.push_back(StartWorker(t, [this] { Work(); }));
}

ParallelJobs::~ParallelJobs() {
  // Unfinished (the caller failed meanwhile): no index starts any more.
  iNext_ = n_;
  for (std::thread& t : vThreads_)
    if (t.joinable()) t.join();
}

void ParallelJobs::Finish() {
  Work();
  for (std::thread& t : vThreads_) t.join();
  vThreads_.clear();
  if (pFirst_) std::rethrow_exception(pFirst_);
}

void ParallelJobs::Work() {
  for (std::size_t i = iNext_++; i < n_; i = iNext_++) {
    try {
      fn_(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mtx_);
      if (i < iFirst_) {
        iFirst_ = i;
        pFirst_ = std::current_exception();
      }
    }
  }
}

void ParallelFor(std::size_t n, int cThreads, const std::function<void(std::size_t)>& fn) {
  ParallelJobs(n, cThreads, fn).Finish();
}
