// Block layout of a long record, the candidates of a block and the join of
// the blocks' genes.
#include "genome/blocks.h"

#include <algorithm>

std::vector<AssemblyBlock> CutBlocks(int64_t lRecordLen, int64_t lCore, int64_t lMargin) {
  std::vector<AssemblyBlock> v;
  if (lRecordLen <= 0) return v;
  lCore = std::max<int64_t>(lCore, 1);
  lMargin = std::max<int64_t>(lMargin, 0);
  const int64_t cBlocks = (lRecordLen + lCore - 1) / lCore;
  for (int64_t k = 0; k < cBlocks; ++k) {
    AssemblyBlock b;
    b.lCoreFrom = k * lRecordLen / cBlocks;
    b.lCoreTo = (k + 1) * lRecordLen / cBlocks;
    b.lFrom = std::max<int64_t>(0, b.lCoreFrom - lMargin);
    b.lTo = std::min(lRecordLen, b.lCoreTo + lMargin);
    v.push_back(b);
  }
  return v;
}

std::pair<std::size_t, std::size_t> BlockWindows(const AssemblyBlock& b,
                                                 const std::vector<GenomeWindow>& vWindows) {
  // Window starts and ends both ascend.
  auto itFirst = std::partition_point(vWindows.begin(), vWindows.end(), [&](const GenomeWindow& w) {
    return w.lFrom + w.lLen <= b.lFrom;
  });
  auto itEnd = std::partition_point(vWindows.begin(), vWindows.end(),
                                    [&](const GenomeWindow& w) { return w.lFrom < b.lTo; });
  if (itEnd == vWindows.begin()) return {0, 0};
  return {static_cast<std::size_t>(itFirst - vWindows.begin()),
          static_cast<std::size_t>(itEnd - vWindows.begin()) - 1};
}

namespace {
// NodeBefore as a type of its own, so that the merges inline it.
constexpr auto kNodeBefore = [](const AssemblyNode& a, const AssemblyNode& c) { return NodeBefore(a, c); };
}  // namespace

std::vector<AssemblyNode> GatherBlock(const AssemblyBlock& b,
                                      const std::vector<const std::vector<AssemblyNode>*>& vpKept) {
  std::vector<AssemblyNode> v;
  GatherBlock(b, vpKept, v);
  return v;
}

void GatherBlock(const AssemblyBlock& b, const std::vector<const std::vector<AssemblyNode>*>& vpKept,
                 std::vector<AssemblyNode>& v) {
  auto Inside = [&](const AssemblyNode& c) { return c.lBegin - 1 >= b.lFrom && c.lEnd <= b.lTo; };
  std::size_t n = 0;
  for (const std::vector<AssemblyNode>* p : vpKept)
    n += static_cast<std::size_t>(std::count_if(p->begin(), p->end(), Inside));
  v.clear();
  // Blocks differ a little in size: growing by half at a time, a reused
  // set is seldom moved.
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
  for (const std::vector<AssemblyNode>* p : vpKept) {
    const std::size_t iStart = v.size();
    std::copy_if(p->begin(), p->end(), std::back_inserter(v), Inside);
    MergeTail(v, iStart, kNodeBefore);
  }
  DropRepeats(v, kNodeBefore);
}

bool GeneBefore(const GeneModel& a, const GeneModel& b) {
  if (a.Begin() != b.Begin()) return a.Begin() < b.Begin();
  if (a.End() != b.End()) return a.End() < b.End();
  return a.chStrand < b.chStrand;
}

std::vector<GeneModel> CoreGenes(std::vector<GeneModel> vGenes, const AssemblyBlock& b) {
  std::erase_if(vGenes, [&](const GeneModel& g) {
    return g.Begin() - 1 < b.lCoreFrom || g.Begin() - 1 >= b.lCoreTo;
  });
  std::stable_sort(vGenes.begin(), vGenes.end(), GeneBefore);
  return vGenes;
}

std::vector<GeneModel> JoinBlockGenes(std::vector<std::vector<GeneModel>>& vvGenes,
                                      int64_t* pcDropped) {
  std::vector<GeneModel> vOut;
  // Genes of earlier blocks begin before this block's core: one of them
  // overlaps a gene here exactly when it reaches the gene's first base.
  int32_t lReach = 0;
  for (std::vector<GeneModel>& v : vvGenes) {
    int32_t lBlockReach = lReach;
    for (GeneModel& g : v) {
      if (g.Begin() <= lReach) {
        if (pcDropped) ++*pcDropped;
        continue;
      }
      lBlockReach = std::max(lBlockReach, g.End());
      vOut.push_back(std::move(g));
    }
    std::vector<GeneModel>().swap(v);
    lReach = lBlockReach;
  }
  return vOut;
}
