// Site-index fill and forward stop-codon scan over a locus-sized text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "sites/hash.h"
#include "sites/stop_frames.h"

namespace {

// Human-like composition (about 41% GC) so that sites and stop codons come
// at realistic rates.
std::string RealisticSeq(int n) {
  std::mt19937 rng(2024);
  std::discrete_distribution<int> base({29.5, 20.5, 20.5, 29.5});
  std::string s;
  s.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s += "acgt"[base(rng)];
  return s;
}

void BM_FillSiteIndexes(benchmark::State& state) {
  const std::string strSeq = RealisticSeq(32767);
  for (auto _ : state) {
    HASH atg, gt, ag;
    BuildSiteIndexes(atg, gt, ag, strSeq, static_cast<int32_t>(strSeq.size()));
    benchmark::DoNotOptimize(atg.iCount + gt.iCount + ag.iCount);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strSeq.size()));
}
BENCHMARK(BM_FillSiteIndexes);

// One forward scan from every 97th start, bounded by the text as the
// measures bound it.
void BM_FindStopsForward(benchmark::State& state) {
  const std::string strSeq = RealisticSeq(32767);
  const int32_t N = static_cast<int32_t>(strSeq.size());
  StopFrames sf;
  int64_t cScans = 0;
  for (auto _ : state) {
    for (int32_t s = 0; s < N; s += 97) {
      benchmark::DoNotOptimize(FindStops(strSeq, s, 0, N, sf, 'F'));
      ++cScans;
    }
  }
  state.SetItemsProcessed(cScans);
}
BENCHMARK(BM_FindStopsForward);

// The table of a text's stop codons, built once per pass, and the same
// scans answered from it.
void BM_StopTableBuild(benchmark::State& state) {
  const std::string strSeq = RealisticSeq(32767);
  for (auto _ : state) {
    const StopTable table(strSeq);
    benchmark::DoNotOptimize(&table);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strSeq.size()));
}
BENCHMARK(BM_StopTableBuild);

void BM_StopTableForward(benchmark::State& state) {
  const std::string strSeq = RealisticSeq(32767);
  const int32_t N = static_cast<int32_t>(strSeq.size());
  const StopTable table(strSeq);
  StopFrames sf;
  int64_t cScans = 0;
  for (auto _ : state) {
    for (int32_t s = 0; s < N; s += 97) {
      benchmark::DoNotOptimize(table.Find(s, 0, N, sf, 'F'));
      ++cScans;
    }
  }
  state.SetItemsProcessed(cScans);
}
BENCHMARK(BM_StopTableForward);

// The one frame of the same starts that the measures read.
void BM_StopTableNextInFrame(benchmark::State& state) {
  const std::string strSeq = RealisticSeq(32767);
  const int32_t N = static_cast<int32_t>(strSeq.size());
  const StopTable table(strSeq);
  int64_t cScans = 0;
  for (auto _ : state) {
    for (int32_t s = 0; s < N; s += 97) {
      benchmark::DoNotOptimize(table.NextInFrame(s, N));
      ++cScans;
    }
  }
  state.SetItemsProcessed(cScans);
}
BENCHMARK(BM_StopTableNextInFrame);

// An open frame as long as the text: the scan reads it all.
void BM_FindStopsForwardNoStop(benchmark::State& state) {
  const std::string strSeq(32767, 'c');
  StopFrames sf;
  for (auto _ : state)
    benchmark::DoNotOptimize(FindStops(strSeq, 0, 0, 32767, sf, 'F'));
  state.SetBytesProcessed(state.iterations() * 32767);
}
BENCHMARK(BM_FindStopsForwardNoStop);

}  // namespace

BENCHMARK_MAIN();
