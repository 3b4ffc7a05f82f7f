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

void ParallelFor(std::size_t n, int cThreads, const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  std::atomic<std::size_t> iNext{0};
  std::mutex mtx;
  std::exception_ptr pFirst;
  std::size_t iFirst = n;
  auto Work = [&] {
    for (std::size_t i = iNext++; i < n; i = iNext++) {
      try {
        fn(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mtx);
        if (i < iFirst) {
          iFirst = i;
          pFirst = std::current_exception();
        }
      }
    }
  };
  const std::size_t cExtra =
      cThreads > 1 ? std::min<std::size_t>(static_cast<std::size_t>(cThreads), n) - 1 : 0;
  std::vector<std::thread> vThreads;
  vThreads.reserve(cExtra);
  for (std::size_t t = 0; t < cExtra; ++t) vThreads.push_back(StartWorker(t, Work));
  Work();
  for (std::thread& t : vThreads) t.join();
  if (pFirst) std::rethrow_exception(pFirst);
}
