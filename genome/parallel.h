// A fixed set of threads over the indexes 0 ... n - 1.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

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
