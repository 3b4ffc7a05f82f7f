// Costs of the per-site and per-block measures.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "config/composition.h"
#include "config/hexamer.h"
#include "config/signal.h"

namespace {

std::string RandomBases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string str(n, 'a');
  for (char& ch : str) ch = "acgt"[rng() % 4];
  return str;
}

void BM_SignalScore(benchmark::State& state) {
  SIGNAL sig;
  sig.iLen = 9;
  sig.iSite = 3;
  sig.fNorm = 10.0f;
  sig.pfWeights.resize(36);
  for (std::size_t i = 0; i < sig.pfWeights.size(); ++i) sig.pfWeights[i] = 0.01f * i;
  const std::string str = RandomBases(1000, 1);
  int32_t p = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sig.Score(str, p));
    p = p < 990 ? p + 1 : 3;
  }
}
BENCHMARK(BM_SignalScore);

void BM_Hexamer1kb(benchmark::State& state) {
  HexamerTable table;
  for (std::size_t k = 0; k < table.awScore.size(); ++k)
    table.awScore[k] = static_cast<uint16_t>(k * 31);
  const std::string str = RandomBases(1000, 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(HexamerMeasure(table, 1000, str, 3));
  state.SetBytesProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Hexamer1kb);

CompositionModel Model() {
  ParamVector pvF, pvR;
  pvF.adWeights.assign(8, 0.01);
  pvR.adWeights.assign(84, 0.01);
  pvF.fScale = pvR.fScale = 100.0f;
  return CompositionModel(pvF, pvR);
}

void BM_Fourier54(benchmark::State& state) {
  CompositionModel model = Model();
  const std::string str = RandomBases(54, 3);
  for (auto _ : state) benchmark::DoNotOptimize(model.Fourier(str));
}
BENCHMARK(BM_Fourier54);

void BM_RunLength54(benchmark::State& state) {
  CompositionModel model = Model();
  const std::string str = RandomBases(54, 4);
  for (auto _ : state) benchmark::DoNotOptimize(model.RunLength(str));
}
BENCHMARK(BM_RunLength54);

// Both measures of one block, as the pass's cache fills them.
void BM_Measures54(benchmark::State& state) {
  CompositionModel model = Model();
  const std::string str = RandomBases(54, 5);
  for (auto _ : state) benchmark::DoNotOptimize(model.Measures(str));
}
BENCHMARK(BM_Measures54);

// The pass's own pattern: 54-base blocks at every start of a text, with
// their words cut from the text's, so that every block differs (one block
// over and over lets the branches learn it). Per block.
// A random text of 64 kb and its base words, from which blocks are cut.
struct BlockText {
  std::string str = RandomBases(1 << 16, 6);
  TextBases tb{str};
};

void BM_MeasuresText54(benchmark::State& state) {
  CompositionModel model = Model();
  const BlockText t;
  const std::string_view sv = t.str;
  const TextBases& tb = t.tb;
  std::size_t lFrom = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.Measures(sv.substr(lFrom, 54), tb.Block(lFrom, 54)));
    lFrom = lFrom + 54 < sv.size() ? lFrom + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasuresText54);

// The same blocks two at a time, as the shares ask for them: the block at
// lFrom and the one 54 bases on, their sums side by side. Per block
// (items), to compare with the blocks one at a time above.
void BM_MeasuresPairText54(benchmark::State& state) {
  CompositionModel model = Model();
  const BlockText t;
  const std::string_view sv = t.str;
  const TextBases& tb = t.tb;
  std::size_t lFrom = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.MeasuresPair({sv.substr(lFrom, 54), sv.substr(lFrom + 54, 54)},
                                                {tb.Block(lFrom, 54), tb.Block(lFrom + 54, 54)}));
    lFrom = lFrom + 108 < sv.size() ? lFrom + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MeasuresPairText54);

}  // namespace

BENCHMARK_MAIN();
