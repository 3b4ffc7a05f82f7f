// One long record on a pool of threads: its windows searched in record
// order, each block assembled as soon as the windows it needs are done, and
// window candidates freed once no pending block needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/gene_model.h"
#include "genome/blocks.h"
#include "genome/windows.h"

struct BlockRunStats {
  int64_t cBlocks = 0;
  // The most candidates held at once: window sets waiting for their blocks
  // and the sets handed to running assemblies.
  int64_t cPeakHeld = 0;
  int64_t cLargestBlock = 0;  // candidates of the largest block set
};

struct BlockJobs {
  // The kept candidates of window i, in record coordinates and order.
  std::function<std::vector<ExonCandidate>(std::size_t iWindow)> fnWindow;
  // Assembles block k's candidates.
  std::function<void(std::size_t iBlock, std::vector<ExonCandidate> vCand)> fnBlock;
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
void RunBlocks(const std::vector<GenomeWindow>& vWindows, const std::vector<AssemblyBlock>& vBlocks,
               int cThreads, const BlockJobs& jobs, BlockRunStats* pStats = nullptr);
