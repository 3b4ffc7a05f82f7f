// The threads of a long record share one queue state under a mutex: the next
// window, the next block, which windows are done and which window sets the
// pending blocks still need. A thread takes a ready block first (it frees
// candidates), else the next window the look-ahead allows, else waits. In
// the tail, where the look-ahead already allows every window left, windows
// come first: each lies on the path to a block, so finishing them first
// lets the last blocks run at once (2 Mb, 8 blocks, 8 threads: the search
// ends, then all 8 assemble together; before, the last one ran alone).
#include "genome/block_pool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

struct Failure {
  std::size_t i = SIZE_MAX;
  std::exception_ptr p;
  void Offer(std::size_t iAt, std::exception_ptr pAt) {
    if (iAt < i) {
      i = iAt;
      p = std::move(pAt);
    }
  }
};

class BlockQueue {
 public:
  BlockQueue(const std::vector<GenomeWindow>& vWindows, const std::vector<AssemblyBlock>& vBlocks,
             int cThreads, const BlockJobs& jobs)
      : vWindows_(vWindows), vBlocks_(vBlocks), jobs_(jobs),
        cAhead_(static_cast<std::size_t>(std::max(cThreads, 1))),
        vvKept_(vWindows.size()), vbWindowDone_(vWindows.size(), false),
        vcNeeds_(vWindows.size(), 0), vbBlockDone_(vBlocks.size(), false) {
    for (const AssemblyBlock& b : vBlocks) {
      vRange_.push_back(BlockWindows(b, vWindows));
      for (std::size_t j = vRange_.back().first; j <= vRange_.back().second && j < vWindows.size(); ++j)
        ++vcNeeds_[j];
    }
  }

  void Work() {
    std::unique_lock<std::mutex> lk(mtx_);
    for (;;) {
      const bool bWindow = iNextWindow_ < vWindows_.size() && WindowAllowed(iNextWindow_);
      if (!bWindowFailed_ && iNextBlock_ < vBlocks_.size() &&
          iDonePrefix_ > vRange_[iNextBlock_].second && !(bWindow && InTail())) {
        RunBlock(lk, iNextBlock_++);
      } else if (bWindow) {
        RunWindow(lk, iNextWindow_++);
      } else if (iNextWindow_ == vWindows_.size() && cRunning_ == 0 &&
                 (bWindowFailed_ || iNextBlock_ == vBlocks_.size())) {
        cv_.notify_all();
        return;
      } else {
        cv_.wait(lk);
      }
    }
  }

  void Rethrow() const {
    if (windowFailure_.p) std::rethrow_exception(windowFailure_.p);
    if (blockFailure_.p) std::rethrow_exception(blockFailure_.p);
  }

  BlockRunStats Stats() const {
    BlockRunStats s;
    s.cBlocks = static_cast<int64_t>(vBlocks_.size());
    s.cPeakHeld = cPeakHeld_;
    s.cLargestBlock = cLargestBlock_;
    return s;
  }

 private:
  // Windows wait for the blocks up to cAhead_ past the lowest unfinished one.
  bool WindowAllowed(std::size_t j) const {
    if (bWindowFailed_ || vBlocks_.empty()) return true;
    const std::size_t k = std::min(iBlockDonePrefix_ + cAhead_, vBlocks_.size() - 1);
    return vWindows_[j].lFrom < vBlocks_[k].lTo;
  }

  // Whether the look-ahead covers the last block, so windows no longer wait.
  bool InTail() const {
    return vBlocks_.empty() || iBlockDonePrefix_ + cAhead_ >= vBlocks_.size() - 1;
  }

  void Hold(int64_t c) {
    cHeld_ += c;
    cPeakHeld_ = std::max(cPeakHeld_, cHeld_);
  }

  void RunWindow(std::unique_lock<std::mutex>& lk, std::size_t j) {
    ++cRunning_;
    lk.unlock();
    std::vector<ExonCandidate> v;
    std::exception_ptr pFail;
    try {
      v = jobs_.fnWindow(j);
    } catch (...) {
      pFail = std::current_exception();
    }
    lk.lock();
    --cRunning_;
    if (pFail) {
      windowFailure_.Offer(j, pFail);
      bWindowFailed_ = true;
    }
    vbWindowDone_[j] = true;
    while (iDonePrefix_ < vWindows_.size() && vbWindowDone_[iDonePrefix_]) ++iDonePrefix_;
    // After a failure no block reads the sets (those held go at the end).
    const bool bKeep = !bWindowFailed_ && vcNeeds_[j] > 0;
    if (bKeep) {
      Hold(static_cast<int64_t>(v.size()));
      vvKept_[j] = std::move(v);
    }
    cv_.notify_all();
    if (!bKeep) {
      lk.unlock();
      v = {};
      lk.lock();
    }
  }

  void RunBlock(std::unique_lock<std::mutex>& lk, std::size_t k) {
    ++cRunning_;
    const auto [jFirst, jLast] = vRange_[k];
    std::vector<const std::vector<ExonCandidate>*> vp;
    for (std::size_t j = jFirst; j <= jLast && j < vWindows_.size(); ++j) vp.push_back(&vvKept_[j]);
    // The sets read are done and stay until this block gives them up below.
    lk.unlock();
    std::vector<ExonCandidate> v = GatherBlock(vBlocks_[k], vp);
    const int64_t cBlock = static_cast<int64_t>(v.size());
    lk.lock();
    Hold(cBlock);
    cLargestBlock_ = std::max(cLargestBlock_, cBlock);
    std::vector<std::vector<ExonCandidate>> vvFree;
    for (std::size_t j = jFirst; j <= jLast && j < vWindows_.size(); ++j)
      if (--vcNeeds_[j] == 0) {
        Hold(-static_cast<int64_t>(vvKept_[j].size()));
        vvFree.push_back(std::move(vvKept_[j]));
        vvKept_[j] = {};
      }
    lk.unlock();
    vvFree.clear();
    std::exception_ptr pFail;
    try {
      jobs_.fnBlock(k, std::move(v));
    } catch (...) {
      pFail = std::current_exception();
    }
    lk.lock();
    --cRunning_;
    Hold(-cBlock);
    if (pFail) blockFailure_.Offer(k, pFail);
    vbBlockDone_[k] = true;
    while (iBlockDonePrefix_ < vBlocks_.size() && vbBlockDone_[iBlockDonePrefix_]) ++iBlockDonePrefix_;
    cv_.notify_all();
  }

  const std::vector<GenomeWindow>& vWindows_;
  const std::vector<AssemblyBlock>& vBlocks_;
  const BlockJobs& jobs_;
  const std::size_t cAhead_;
  std::vector<std::pair<std::size_t, std::size_t>> vRange_;  // per block: its windows
  std::vector<std::vector<ExonCandidate>> vvKept_;
  std::vector<bool> vbWindowDone_;
  std::vector<int> vcNeeds_;  // per window: blocks that have not read it yet
  std::vector<bool> vbBlockDone_;
  std::size_t iNextWindow_ = 0, iDonePrefix_ = 0;
  std::size_t iNextBlock_ = 0, iBlockDonePrefix_ = 0;
  int cRunning_ = 0;
  bool bWindowFailed_ = false;
  Failure windowFailure_, blockFailure_;
  int64_t cHeld_ = 0, cPeakHeld_ = 0, cLargestBlock_ = 0;
  std::mutex mtx_;
  std::condition_variable cv_;
};

}  // namespace

void RunBlocks(const std::vector<GenomeWindow>& vWindows, const std::vector<AssemblyBlock>& vBlocks,
               int cThreads, const BlockJobs& jobs, BlockRunStats* pStats) {
  BlockQueue q(vWindows, vBlocks, cThreads, jobs);
  std::vector<std::thread> vThreads;
  const int cExtra = std::max(cThreads, 1) - 1;
  vThreads.reserve(static_cast<std::size_t>(cExtra));
  for (int t = 0; t < cExtra; ++t) vThreads.emplace_back([&q] { q.Work(); });
  q.Work();
  for (std::thread& t : vThreads) t.join();
  if (pStats) *pStats = q.Stats();
  q.Rethrow();
}
