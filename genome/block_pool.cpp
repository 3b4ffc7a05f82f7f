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

#include "genome/parallel.h"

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

}  // namespace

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
    std::vector<AssemblyNode> vBlockSet;  // this thread's, block after block
    std::unique_lock<std::mutex> lk(mtx_);
    for (;;) {
      const bool bWindow = iNextWindow_ < vWindows_.size() && WindowAllowed(iNextWindow_);
      if (!bWindowFailed_ && iNextBlock_ < vBlocks_.size() &&
          iDonePrefix_ > vRange_[iNextBlock_].second && !(bWindow && InTail())) {
        RunBlock(lk, iNextBlock_++, vBlockSet);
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

  // Takes over early's windows: those its threads took are this queue's
  // (delivered as they finish), the rest it drops, and its threads join.
  void TakeEarly(EarlyWindows& early) {
    std::vector<std::size_t> viDone;
    {
      std::lock_guard<std::mutex> lkEarly(early.mtx_);
      const std::size_t cEarly = std::min(early.iNext_, vWindows_.size());
      early.dqSlots_.resize(cEarly);
      {
        std::lock_guard<std::mutex> lk(mtx_);
        iNextWindow_ = cEarly;
        cRunning_ += static_cast<int>(cEarly);  // each until it is delivered
      }
      for (std::size_t j = 0; j < cEarly; ++j)
        if (early.dqSlots_[j].bDone) viDone.push_back(j);
      early.pQueue_ = this;
    }
    early.cv_.notify_all();
    for (std::size_t j : viDone) Deliver(j, early.dqSlots_[j]);
  }

  // An early window's search is done: its candidates kept as a window's.
  void Deliver(std::size_t j, EarlyWindows::Slot& slot) {
    std::exception_ptr pFail = slot.pFail;
    std::vector<AssemblyNode> v;
    try {
      v = jobs_.fnEarly(j, std::move(slot.vFound), std::move(slot.strMessages));
    } catch (...) {
      if (!pFail) pFail = std::current_exception();
    }
    if (pFail) v = {};
    std::unique_lock<std::mutex> lk(mtx_);
    FinishWindow(lk, j, std::move(v), pFail);
  }

  static void JoinEarly(EarlyWindows& early) {
    for (std::thread& t : early.vThreads_) t.join();
    early.vThreads_.clear();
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
    std::vector<AssemblyNode> v;
    std::exception_ptr pFail;
    try {
      v = jobs_.fnWindow(j);
    } catch (...) {
      pFail = std::current_exception();
    }
    lk.lock();
    FinishWindow(lk, j, std::move(v), pFail);
  }

  // Window j's search has ended (pFail: it failed); called locked.
  void FinishWindow(std::unique_lock<std::mutex>& lk, std::size_t j, std::vector<AssemblyNode> v,
                    const std::exception_ptr& pFail) {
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

  void RunBlock(std::unique_lock<std::mutex>& lk, std::size_t k, std::vector<AssemblyNode>& v) {
    ++cRunning_;
    const auto [jFirst, jLast] = vRange_[k];
    std::vector<const std::vector<AssemblyNode>*> vp;
    for (std::size_t j = jFirst; j <= jLast && j < vWindows_.size(); ++j) vp.push_back(&vvKept_[j]);
    // The sets read are done and stay until this block gives them up below.
    lk.unlock();
    GatherBlock(vBlocks_[k], vp, v);
    const int64_t cBlock = static_cast<int64_t>(v.size());
    lk.lock();
    Hold(cBlock);
    cLargestBlock_ = std::max(cLargestBlock_, cBlock);
    std::vector<std::vector<AssemblyNode>> vvFree;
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
      jobs_.fnBlock(k, v);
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
  std::vector<std::vector<AssemblyNode>> vvKept_;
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

EarlyWindows::EarlyWindows(int cThreads, Search fnSearch) : fnSearch_(std::move(fnSearch)) {
  const int cOwn = std::max(cThreads, 1) - 1;
  vThreads_.reserve(static_cast<std::size_t>(cOwn));
  for (int t = 0; t < cOwn; ++t)
    vThreads_.push_back(StartWorker(static_cast<std::size_t>(t), [this] { Work(); }));
}

EarlyWindows::~EarlyWindows() {
  {
    std::lock_guard<std::mutex> lk(mtx_);
    bStop_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : vThreads_) t.join();
}

void EarlyWindows::Add(std::string strText) {
  {
    std::lock_guard<std::mutex> lk(mtx_);
    dqSlots_.emplace_back().strText = std::move(strText);
  }
  cv_.notify_one();
}

std::size_t EarlyWindows::Added() const {
  std::lock_guard<std::mutex> lk(mtx_);
  return dqSlots_.size();
}

int EarlyWindows::Threads() const { return static_cast<int>(vThreads_.size()); }

void EarlyWindows::Work() {
  std::unique_lock<std::mutex> lk(mtx_);
  for (;;) {
    if (bStop_) return;
    if (pQueue_) break;
    if (iNext_ == dqSlots_.size()) {
      cv_.wait(lk);
      continue;
    }
    const std::size_t j = iNext_++;
    Slot& slot = dqSlots_[j];
    std::string strText = std::move(slot.strText);
    lk.unlock();
    // The slot's fields are this thread's until bDone is set.
    try {
      slot.vFound = fnSearch_(j, strText, slot.strMessages);
    } catch (...) {
      slot.pFail = std::current_exception();
    }
    std::string().swap(strText);
    lk.lock();
    slot.bDone = true;
    if (pQueue_) {
      BlockQueue* pQueue = pQueue_;
      lk.unlock();
      pQueue->Deliver(j, slot);
      lk.lock();
    }
  }
  BlockQueue* pQueue = pQueue_;
  lk.unlock();
  pQueue->Work();
}

void RunBlocks(const std::vector<GenomeWindow>& vWindows, const std::vector<AssemblyBlock>& vBlocks,
               int cThreads, const BlockJobs& jobs, BlockRunStats* pStats,
               EarlyWindows* pEarly) {
  BlockQueue q(vWindows, vBlocks, cThreads, jobs);
  if (pEarly) q.TakeEarly(*pEarly);
  std::vector<std::thread> vThreads;
  const int cEarly = pEarly ? pEarly->Threads() : 0;
  const int cExtra = std::max(cThreads, 1) - 1 - cEarly;
  vThreads.reserve(static_cast<std::size_t>(cExtra));
  for (int t = 0; t < cExtra; ++t)
    vThreads.push_back(StartWorker(static_cast<std::size_t>(cEarly + t), [&q] { q.Work(); }));
  q.Work();
  for (std::thread& t : vThreads) t.join();
  if (pEarly) BlockQueue::JoinEarly(*pEarly);
  if (pStats) *pStats = q.Stats();
  q.Rethrow();
}
