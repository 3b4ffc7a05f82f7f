// Threads that take the next index from one atomic counter: windows differ
// in cost, so a shared counter balances them better than fixed slices.
#include "genome/parallel.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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
  for (std::size_t t = 0; t < cExtra; ++t) vThreads.emplace_back(Work);
  Work();
  for (std::thread& t : vThreads) t.join();
  if (pFirst) std::rethrow_exception(pFirst);
}
