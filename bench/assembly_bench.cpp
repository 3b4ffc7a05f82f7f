// The analysis of the training set on both strands with and without the gene
// assembler, and the assembler's two steps alone (run from the repository
// root, with the shipped pair in data/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "genome/windows.h"
#include "analysis/locus_analysis.h"
#include "analysis/parameters.h"
#include "seqfile/input_format.h"
#include "seqfile/readers.h"

namespace {

struct Entry {
  std::unique_ptr<Locus> pLocus = std::make_unique<Locus>();
  std::string pchSeq;
  const Locus& locus() const { return *pLocus; }
};

struct EntrySet {
  std::vector<Entry> vEntries;
};

// The training entries as the predictor reads them.
EntrySet ReadTrainingEntries(std::ostream& err) {
  namespace fs = std::filesystem;
  EntrySet set;
  std::vector<fs::path> vPaths;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("data/genes/train-human", ec))
    if (d.path().extension() == ".gb") vPaths.push_back(d.path());
  std::sort(vPaths.begin(), vPaths.end());
  for (const fs::path& p : vPaths) {
    std::ifstream ifs(p);
    Entry e;
    int16_t bVerbose = 1;
    const std::string strName = p.filename().string();
    ReadContext ctx{ifs, err, *e.pLocus, e.pchSeq, bVerbose, strName};
    ReadLocusAnyFormat(ctx);
    set.vEntries.push_back(std::move(e));
  }
  return set;
}

struct Fixture {
  std::ostringstream err;
  std::unique_ptr<Parameters> pParams;
  EntrySet set;
  std::vector<std::vector<ExonCandidate>> vvCand;
  // The entries end to end as one record of 2.7 Mb, with their pools.
  std::string strLong;
  std::vector<ExonCandidate> vLongCand;
  // The same in candidate order, as peltari-genome merges its windows' sets.
  std::vector<ExonCandidate> vSortedLongCand;
  // Their nodes, as a genome run's windows make them for its blocks.
  std::vector<AssemblyNode> vLongNodes;
  bool bOk = false;

  Fixture() {
    try {
      pParams = LoadParameters(std::string("data"), err);
      set = ReadTrainingEntries(err);
    } catch (...) {
      return;
    }
    for (const Entry& e : set.vEntries) {
      vvCand.push_back(FindAssemblyCandidates(e.pchSeq, *pParams, true, true, err));
      const int32_t lOffset = static_cast<int32_t>(strLong.size());
      for (ExonCandidate c : vvCand.back()) {
        c.lBegin += lOffset;
        c.lEnd += lOffset;
        vLongCand.push_back(c);
      }
      strLong += e.pchSeq;
    }
    vSortedLongCand = vLongCand;
    std::sort(vSortedLongCand.begin(), vSortedLongCand.end(), CandidateBefore);
    vLongNodes = AssemblyNodes(vSortedLongCand, strLong, pParams->assembly);
    bOk = !set.vEntries.empty();
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// The fixture, or none (and the benchmark skipped) without its data.
Fixture* DataOrSkip(benchmark::State& state) {
  Fixture& f = Data();
  if (f.bOk) return &f;
  state.SkipWithError("no data/ pair or training set (run from the repository root)");
  return nullptr;
}

void Analyse(benchmark::State& state, bool bAssemble) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  AnalysisOptions ao;
  ao.bReverse = true;
  std::ostream osNowhere(nullptr);
  std::size_t cGenes = 0;
  for (auto _ : state) {
    for (const Entry& e : f.set.vEntries) {
      const LocusAnalysis a = AnalyseLocus(e.locus(), e.pchSeq, *f.pParams, ao, osNowhere, f.err);
      benchmark::DoNotOptimize(a.forward.segFinal.iCount);
      if (!bAssemble) continue;
      std::vector<ExonCandidate> v = FindAssemblyCandidates(e.pchSeq, *f.pParams, true, true, f.err);
      cGenes += AssembleGenes(std::move(v), e.pchSeq, *f.pParams).size();
    }
  }
  benchmark::DoNotOptimize(cGenes);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.set.vEntries.size()));
}

// The predictor's analysis of both strands (as peltari -r).
void BM_AnalyseTrainingSet(benchmark::State& state) { Analyse(state, false); }
BENCHMARK(BM_AnalyseTrainingSet)->Unit(benchmark::kMillisecond);

// The same, then the assembler's pool and assembly of both strands.
void BM_AnalyseAndAssembleTrainingSet(benchmark::State& state) { Analyse(state, true); }
BENCHMARK(BM_AnalyseAndAssembleTrainingSet)->Unit(benchmark::kMillisecond);

// The pool alone: the search with the assembler's thresholds, both strands.
void BM_AssemblyPool(benchmark::State& state) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  for (auto _ : state)
    for (const Entry& e : f.set.vEntries)
      benchmark::DoNotOptimize(FindAssemblyCandidates(e.pchSeq, *f.pParams, true, true, f.err));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.set.vEntries.size()));
}
BENCHMARK(BM_AssemblyPool)->Unit(benchmark::kMillisecond);

// The dynamic programme alone over the cached pools.
void BM_AssembleGenes(benchmark::State& state) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  int64_t cCand = 0;
  for (auto _ : state)
    for (std::size_t i = 0; i < f.vvCand.size(); ++i) {
      benchmark::DoNotOptimize(AssembleGenes(f.vvCand[i], f.set.vEntries[i].pchSeq, *f.pParams));
      cCand += static_cast<int64_t>(f.vvCand[i].size());
    }
  state.SetItemsProcessed(cCand);
}
BENCHMARK(BM_AssembleGenes)->Unit(benchmark::kMillisecond);

// The same pools as one long record, as peltari-genome assembles a
// chromosome.
void BM_AssembleGenesLongRecord(benchmark::State& state) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  for (auto _ : state) benchmark::DoNotOptimize(AssembleGenes(f.vLongCand, f.strLong, *f.pParams));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.vLongCand.size()));
}
BENCHMARK(BM_AssembleGenesLongRecord)->Unit(benchmark::kMillisecond);

// The same pools in candidate order (no sort), as a genome run's windows
// keep them.
void BM_AssembleGenesSortedLongRecord(benchmark::State& state) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  for (auto _ : state)
    benchmark::DoNotOptimize(AssembleGenes(f.vSortedLongCand, f.strLong, *f.pParams));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.vSortedLongCand.size()));
}
BENCHMARK(BM_AssembleGenesSortedLongRecord)->Unit(benchmark::kMillisecond);

// The programme alone over nodes made beforehand, as a genome run's blocks
// assemble.
void BM_AssembleNodesLongRecord(benchmark::State& state) {
  Fixture* pf = DataOrSkip(state);
  if (!pf) return;
  Fixture& f = *pf;
  for (auto _ : state)
    benchmark::DoNotOptimize(AssembleNodes(f.vLongNodes, f.strLong, f.pParams->assembly));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.vLongNodes.size()));
}
BENCHMARK(BM_AssembleNodesLongRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
