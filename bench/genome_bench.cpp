// Throughput of peltari-genome's run: a 1 Mb record of real human gene
// regions (the training entries joined), both strands, GFF3 and proteins
// written to memory, for 1, 2, 4 and 8 threads, assembled in blocks (as
// the program does) and whole, and the same bases as records of 300; and
// the genome regions of Debian's augustus-doc where it is installed, on
// 1, 2, 4, 8 and all threads. Mb/s is bytes_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/parameters.h"
#include "common/basics.h"
#include "genome/genome_run.h"
#include "genome/sequence_reader.h"
#include "genome/windows.h"

namespace {

constexpr std::size_t kBases = 1000000;

// The training entries' bases joined and repeated to kBases.
const std::string& BenchSequence() {
  namespace fs = std::filesystem;
  static const std::string strSeq = [] {
    std::vector<fs::path> vPaths;
    for (const auto& e : fs::directory_iterator(PELTARI_SOURCE_DIR "/data/genes/train-human"))
      if (e.path().extension() == ".gb") vPaths.push_back(e.path());
    std::sort(vPaths.begin(), vPaths.end());
    std::string s;
    std::ostringstream err;
    while (s.size() < kBases && !vPaths.empty())
      for (const fs::path& p : vPaths) {
        GenomeReader r(p.string(), err);
        for (GenomeRecord rec; r.Next(rec);) s += rec.strSeq;
        if (s.size() >= kBases) break;
      }
    s.resize(std::min(s.size(), kBases));
    return s;
  }();
  return strSeq;
}

// strSeq as one FASTA record of 60-letter lines in the temporary folder's
// strFile; its path.
std::string WriteRecord(const std::string& strFile, const std::string& strSeq) {
  const std::string strPath = (std::filesystem::temp_directory_path() / strFile).string();
  std::ofstream ofs(strPath);
  ofs << ">bench\n";
  for (std::size_t i = 0; i < strSeq.size(); i += 60) ofs << strSeq.substr(i, 60) << '\n';
  return strPath;
}

std::string BenchFasta() {
  static const std::string strPath = WriteRecord("peltari-genome-bench.fa", BenchSequence());
  return strPath;
}

// The bench record repeated to 20 Mb in 60-letter lines, read as one record:
// the reader runs on one thread while the first windows wait for letters.
void BM_ReadFasta(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::ostringstream err;
  std::string strSeq;
  while (strSeq.size() < 20 * kBases) strSeq += BenchSequence();
  const std::string strPath = WriteRecord("peltari-genome-read-bench.fa", strSeq);
  for (auto _ : state) {
    GenomeReader r(strPath, err);
    GenomeRecord rec;
    r.Next(rec);
    benchmark::DoNotOptimize(rec.strSeq.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(strPath)));
  fs::remove(strPath);
}
BENCHMARK(BM_ReadFasta)->Unit(benchmark::kMillisecond);

// The bench record cut into records of 300 bases, as a transcript or
// short-contig set holds them: each is one window and one assembly.
std::string ShortRecordsFasta() {
  namespace fs = std::filesystem;
  static std::string strPath;
  if (!strPath.empty()) return strPath;
  const std::string& strSeq = BenchSequence();
  strPath = (fs::temp_directory_path() / "peltari-genome-short-bench.fa").string();
  std::ofstream ofs(strPath);
  for (std::size_t i = 0; i < strSeq.size(); i += 300)
    ofs << ">r" << i / 300 << '\n' << strSeq.substr(i, 300) << '\n';
  return strPath;
}

void GenomeRun(benchmark::State& state, const std::string& strFasta, std::size_t cBases,
               bool bWhole) {
  std::ostringstream err;
  static std::unique_ptr<Parameters> pParams = LoadParameters(PELTARI_SOURCE_DIR "/data", err);
  GenomeOptions opt;
  opt.vFiles = {strFasta};
  opt.bQuiet = true;
  opt.strProteins = "-";
  opt.cThreads = static_cast<int>(state.range(0));
  if (bWhole) opt.lBlockCore = -1;
  const GenomeEngine e = LibraryEngine(*pParams);
  for (auto _ : state) {
    std::ostringstream out;
    RunGenome(opt, e, out, err);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cBases));
}
void BM_GenomeRun(benchmark::State& state) { GenomeRun(state, BenchFasta(), kBases, false); }
void BM_GenomeRunWhole(benchmark::State& state) { GenomeRun(state, BenchFasta(), kBases, true); }
void BM_GenomeRunShortRecords(benchmark::State& state) {
  GenomeRun(state, ShortRecordsFasta(), kBases, false);
}
BENCHMARK(BM_GenomeRun)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenomeRunWhole)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenomeRunShortRecords)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole-candidate rule and the sort of one window's candidates: 40000
// in a middle window of three, in search order (by start, each strand).
void BM_KeepOwned(benchmark::State& state) {
  const std::vector<GenomeWindow> vWin = CutWindows(3 * kWindowMax);
  std::vector<ExonCandidate> v;
  for (int32_t i = 0; i < 40000; ++i) {
    ExonCandidate c;
    c.chStrand = i % 2 ? '+' : '-';
    c.lBegin = 1 + (i / 2) * (kWindowMax - 400) / 20000;
    c.lEnd = c.lBegin + 60 + (i * 37) % 300;
    c.chClass = "fist"[i % 4];
    c.iStartPhase = static_cast<int16_t>(i % 3);
    v.push_back(c);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(KeepOwned(v, vWin, 1, 3 * kWindowMax, kContext).size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * v.size()));
}
BENCHMARK(BM_KeepOwned)->Unit(benchmark::kMicrosecond);

// The human 2 Mb regions and the fly chromosome arm of augustus-doc's
// tutorial, read by the program as a user would give them.
constexpr const char* kRegionDir = "/usr/share/doc/augustus/tutorial/data/";
constexpr const char* kRegions[] = {"chr3.42M", "chr4.103M", "chr5.124M", "chr2R"};

std::size_t RegionBases(const std::string& strPath) {
  std::ostringstream err;
  GenomeReader r(strPath, err);
  std::size_t c = 0;
  for (GenomeRecord rec; r.Next(rec);) c += rec.strSeq.size();
  return c;
}

void RegisterRegions() {
  const int cAll = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const char* pchRegion : kRegions) {
    const std::string strPath = std::string(kRegionDir) + pchRegion + ".fa";
    if (!std::filesystem::exists(strPath)) continue;
    const std::size_t cBases = RegionBases(strPath);
    std::vector<int> vThreads = {1, 2, 4, 8};
    if (std::find(vThreads.begin(), vThreads.end(), cAll) == vThreads.end()) vThreads.push_back(cAll);
    for (int cThreads : vThreads) {
      benchmark::RegisterBenchmark(("BM_GenomeRegion/" + std::string(pchRegion)).c_str(),
                                   [strPath, cBases](benchmark::State& state) {
                                     GenomeRun(state, strPath, cBases, false);
                                   })
          ->Arg(cThreads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterRegions();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
