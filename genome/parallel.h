// A fixed set of threads over the indexes 0 ... n - 1.
#pragma once

#include <cstddef>
#include <functional>

// Calls fn(i) for every i < n on up to cThreads threads (the caller's one
// among them), each index once, in no fixed order. When calls throw, the
// exception of the lowest such index is rethrown after all threads end, so
// a failing run reports the same error for any thread count.
void ParallelFor(std::size_t n, int cThreads, const std::function<void(std::size_t)>& fn);
