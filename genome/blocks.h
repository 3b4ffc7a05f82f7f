// Long records assembled in blocks: a core whose genes are kept and a margin
// on each side that gives the assembler the context of the whole record, so
// that memory follows the block and not the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/gene_assembly.h"
#include "analysis/gene_model.h"
#include "genome/windows.h"

// Core and margin of the blocks. The assembler's genes on fly chr2R and on
// the 2 Mb human regions span at most 50 kb (the per-kb intron cost keeps
// introns short), and margins of 48 kb already give the whole record's
// genes there (32 kb change one gene): 64 kb leaves room for longer ones. A core of
// 256 kb gives a 2 Mb record 8 blocks for 8 threads, and a block (384 kb,
// about 180,000 candidates on chr2R) near 10 MB with the assembler's arrays.
inline constexpr int64_t kBlockCore = 1 << 18;
inline constexpr int64_t kBlockMargin = 1 << 16;

// 0-based half-open ranges: genes whose first base lies in the core are the
// block's, from the candidates lying wholly in [lFrom, lTo).
struct AssemblyBlock {
  int64_t lCoreFrom = 0;
  int64_t lCoreTo = 0;
  int64_t lFrom = 0;
  int64_t lTo = 0;
};

// Blocks of a record of lRecordLen bases: a record of at most lCore bases is
// one block (the whole record); a longer one is cut into the fewest equal
// cores (within a base) of at most lCore bases, each with lMargin bases on
// each side within the record. The cut depends on the record length alone.
std::vector<AssemblyBlock> CutBlocks(int64_t lRecordLen, int64_t lCore = kBlockCore,
                                     int64_t lMargin = kBlockMargin);

// The first and last window that may own a candidate of block b: those that
// overlap [b.lFrom, b.lTo). Windows are those of CutWindows, in record order.
std::pair<std::size_t, std::size_t> BlockWindows(const AssemblyBlock& b,
                                                 const std::vector<GenomeWindow>& vWindows);

// The nodes of windows' sets (each in NodeBefore order) that lie wholly in
// [b.lFrom, b.lTo), as one set in that order without repeats.
std::vector<AssemblyNode> GatherBlock(const AssemblyBlock& b,
                                      const std::vector<const std::vector<AssemblyNode>*>& vpKept);
// The same into v (its storage reused: a thread gathers block after block).
void GatherBlock(const AssemblyBlock& b, const std::vector<const std::vector<AssemblyNode>*>& vpKept,
                 std::vector<AssemblyNode>& v);

// The genes of a block's assembly that are its own: those whose first base
// lies in its core, sorted by position.
std::vector<GeneModel> CoreGenes(std::vector<GeneModel> vGenes, const AssemblyBlock& b);

// The blocks' own genes (block by block, each sorted) as the record's. A
// gene that overlaps one kept from an earlier block is dropped: the earlier
// block's gene stands. *pcDropped (when given) counts the drops.
std::vector<GeneModel> JoinBlockGenes(std::vector<std::vector<GeneModel>>& vvGenes,
                                      int64_t* pcDropped = nullptr);

// Sort order of a record's genes: first base, last base, strand.
bool GeneBefore(const GeneModel& a, const GeneModel& b);
