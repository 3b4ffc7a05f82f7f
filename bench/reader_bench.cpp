// Reading a GenBank entry of many short header and feature lines: time, and
// the bytes the locus holds for its copied lines per byte of input (the
// figure that grew to 20 and more when each line was its own string).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "seqfile/locus.h"
#include "seqfile/readers.h"

namespace {

// About cbSize bytes: half header lines, half feature lines, mostly one
// character each, then a short sequence.
std::string ManyShortLines(std::size_t cbSize) {
  std::string str = "LOCUS       MANYLINES   1200 bp    DNA\nDEFINITION  many short lines.\n";
  std::size_t k = 0;
  while (str.size() < cbSize / 2) str += k++ % 50 == 0 ? "COMMENT     c\n" : "x\n";
  str += "FEATURES             Location/Qualifiers\n     exon            100..200\n";
  while (str.size() < cbSize) str += k++ % 50 == 0 ? "     /n=1\n" : "y\n";
  str += "ORIGIN\n";
  const std::string strBases = " acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac acgtacgtac\n";
  for (int i = 0; i < 20; ++i) str += "        1" + strBases;
  return str + "//\n";
}

void BM_ReadGenBankShortLines(benchmark::State& state) {
  const std::string strInput = ManyShortLines(static_cast<std::size_t>(state.range(0)));
  std::ostringstream err;
  Locus locus;
  std::string pchSeq;
  int16_t bVerbose = 1;
  std::size_t cbHeld = 0;
  for (auto _ : state) {
    std::istringstream in(strInput);
    ReadContext ctx{in, err, locus, pchSeq, bVerbose, "bench.gb"};
    benchmark::DoNotOptimize(ReadGenBank(ctx));
    cbHeld = locus.vstrHeader.Text().capacity() + locus.vstrFeatures.Text().capacity();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * strInput.size()));
  state.counters["held_per_input_byte"] =
      static_cast<double>(cbHeld) / static_cast<double>(strInput.size());
  state.counters["lines"] =
      static_cast<double>(locus.vstrHeader.size() + locus.vstrFeatures.size());
}
BENCHMARK(BM_ReadGenBankShortLines)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
