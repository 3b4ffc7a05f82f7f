// One long record on a pool of threads: its windows searched in record
// order, each block assembled as soon as the windows it needs are done, and
// window nodes freed once no pending block needs them.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/gene_model.h"
#include "genome/blocks.h"
#include "genome/windows.h"

class BlockQueue;

struct BlockRunStats {
  int64_t cBlocks = 0;
  // The most nodes held at once: window sets waiting for their blocks and
  // the sets handed to running assemblies.
  int64_t cPeakHeld = 0;
  int64_t cLargestBlock = 0;  // nodes of the largest block set
};

struct BlockJobs {
  // The nodes of window i's kept candidates, in NodeBefore order.
  std::function<std::vector<AssemblyNode>(std::size_t iWindow)> fnWindow;
  // Assembles block k's nodes (a set the calling thread reuses for its
  // next block: a fresh set of megabytes per block costs its page faults).
  std::function<void(std::size_t iBlock, const std::vector<AssemblyNode>& vNodes)> fnBlock;
  // The nodes of early window i's kept candidates from what its search
  // found (in its coordinates) and its messages; called even when the
  // search failed.
  std::function<std::vector<AssemblyNode>(std::size_t iWindow, std::vector<ExonCandidate> vFound,
                                          std::string strMessages)>
      fnEarly;
};

// Window searches started while a long record is still being read, before
// its length (and so its last window and its blocks) is known: windows
// 0, 1, ... whose text has been read, on cThreads - 1 threads of their own
// that then join the record's pool (RunBlocks). The reader's thread, the
// cThreads-th, adds the texts; so a run never has more than cThreads threads.
class EarlyWindows {
 public:
  // The candidates of window j (in its own coordinates) from its text; its
  // messages to strMessages. Called on the early threads.
  using Search = std::function<std::vector<ExonCandidate>(std::size_t j, const std::string& strText,
                                                          std::string& strMessages)>;
  EarlyWindows(int cThreads, Search fnSearch);
  // Stops the threads not handed to a pool after their current window; the
  // results are dropped (a failed read or a record not run in blocks).
  ~EarlyWindows();
  EarlyWindows(const EarlyWindows&) = delete;
  EarlyWindows& operator=(const EarlyWindows&) = delete;

  // The text of window Added(), in the analysis alphabet.
  void Add(std::string strText);
  std::size_t Added() const;
  int Threads() const;

 private:
  friend class BlockQueue;
  struct Slot {
    std::string strText;
    std::vector<ExonCandidate> vFound;
    std::string strMessages;
    std::exception_ptr pFail;
    bool bDone = false;
  };
  void Work();

  Search fnSearch_;
  mutable std::mutex mtx_;
  std::condition_variable cv_;
  std::deque<Slot> dqSlots_;  // references stay valid as it grows
  std::size_t iNext_ = 0;     // windows below this were taken by a thread
  bool bStop_ = false;
  BlockQueue* pQueue_ = nullptr;  // the pool the threads joined
  std::vector<std::thread> vThreads_;
};

// Runs jobs over vWindows and vBlocks (of one record) on up to cThreads
// threads, the caller's among them. Window searches start in record order
// and only while they lie within the blocks up to cThreads past the lowest
// unfinished one, so the candidates held span about (2 cThreads + 1) cores
// plus margins. Blocks start in order, before any window that could start
// until the look-ahead reaches the last block; from there windows go first,
// so the last blocks are ready together and assemble side by side rather
// than one alone at the end.
// Every window is searched even after a failure (each writes its own
// messages); after a window's failure no further block starts. Rethrown
// after all threads end: the failure of the lowest window, else that of the
// lowest block, so a failing run reports the same for any thread count.
// With pEarly, the windows its threads took are theirs (jobs.fnEarly keeps
// their candidates) and those threads count among the cThreads; vWindows
// must begin with the windows it was given.
void RunBlocks(const std::vector<GenomeWindow>& vWindows, const std::vector<AssemblyBlock>& vBlocks,
               int cThreads, const BlockJobs& jobs, BlockRunStats* pStats = nullptr,
               EarlyWindows* pEarly = nullptr);
