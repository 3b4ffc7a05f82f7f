// Whole analysis of one full-size locus: site indexes and search pass on the
// forward strand, then on the reverse complement, with lenient parameters so
// that thousands of candidates are measured and scored.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "sites/hash.h"
#include "search/search_pass.h"
#include "search/vumaseg.h"
#include "seqfile/readers.h"

namespace {

// Times the analysis of a whole locus and, separately, the discriminant's scoring of records. The
// locus text comes from the training entries, or from a generator when they yield fewer than
// kBases bases, so the timed length is the same either way. Analysis owns the text, the seeded
// random parameters, the indexes and the context over them. Its Run() sets the text back, then
// builds indexes, searches and frees them for one strand after the other. Candidates() does a
// similar round outside the timing, only to report how much work the input gives.
constexpr std::size_t kBases = 32767;

// The bases of the ORIGIN blocks of the training entries, if the data folder
// is reachable from the working directory (the repository root).
std::string TrainingBases() {
  namespace fs = std::filesystem;
  std::string strSeq;
  const fs::path dir = "data/genes/train-human";
  // With the error code, a missing folder gives an empty result instead of an exception.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return strSeq;
  std::vector<fs::path> vPaths;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".gb") vPaths.push_back(entry.path());
  // Directory order is unspecified; sorting makes the same files give the same bases on every run.
  std::sort(vPaths.begin(), vPaths.end());
  for (const fs::path& p : vPaths) {
    std::ifstream ifs(p);
    std::string strLine;
    bool bOrigin = false;
    // The size is checked once per line, so the text can run a few bases past kBases until the
    // final cut.
    while (std::getline(ifs, strLine) && strSeq.size() < kBases) {
      // Skips the heading itself, whose g would otherwise be taken as a base.
      if (strLine.rfind("ORIGIN", 0) == 0) { bOrigin = true; continue; }
      if (strLine.rfind("//", 0) == 0) break;
      if (!bOrigin) continue;
      for (char ch : strLine) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Position numbers and blanks drop out here, and so do letters such as n, which joins the
        // bases on either side of them.
        if (ch == 'a' || ch == 'c' || ch == 'g' || ch == 't') strSeq += ch;
      }
    }
    if (strSeq.size() >= kBases) break;
  }
  // The minimum keeps a short text short; a plain resize would pad it with null characters and
  // pass the caller's length test.
  strSeq.resize(std::min(strSeq.size(), kBases));
  return strSeq;
}

// A stand-in with human-like structure: coding stretches drawn from a
// codon table biased as in human genes, separated by AT-rich introns with
// GT...AG ends and a start codon now and then.
std::string GeneratedBases() {
  // The weights are relative: ctg at 40 is drawn twice as often as ccc at 20. No stop codon is
  // listed, so a coding stretch stays open in its own frame.
  static const std::vector<std::pair<const char*, int>> vCodons = {
      {"ctg", 40}, {"gag", 40}, {"aag", 32}, {"gcc", 28}, {"gtg", 28}, {"cag", 34},
      {"atg", 22}, {"gac", 25}, {"ggc", 22}, {"acc", 19}, {"atc", 21}, {"ttc", 20},
      {"agc", 19}, {"aac", 19}, {"tac", 15}, {"cgg", 11}, {"ccc", 20}, {"tgc", 13},
      {"gct", 18}, {"gga", 16}, {"aaa", 24}, {"gat", 22}, {"tct", 15}, {"cct", 17},
      {"att", 16}, {"ttt", 17}, {"ctc", 20}, {"aga", 12}, {"gtc", 15}, {"tgg", 13}};
  std::vector<int> vWeights;
  for (const auto& [psz, w] : vCodons) vWeights.push_back(w);
  // The seed is fixed, so a given build generates the same text each time.
  std::mt19937 rng(20240601);
  std::discrete_distribution<std::size_t> codon(vWeights.begin(), vWeights.end());
  std::discrete_distribution<int> intronBase({32, 18, 19, 31});  // a c g t
  std::uniform_int_distribution<int> exonCodons(20, 70);
  std::uniform_int_distribution<int> intronLen(100, 900);
  static const char kBase[] = "acgt";
  std::string strSeq;
  while (strSeq.size() < kBases) {
    strSeq += "gt";
    for (int i = intronLen(rng); i > 0; i--) strSeq += kBase[intronBase(rng)];
    strSeq += "ttttcccag";
    // Nine bases, three whole codons, so the start codon is in frame with the stretch that
    // follows.
    if (rng() % 4 == 0) strSeq += "gccaccatg";
    for (int i = exonCodons(rng); i > 0; i--) strSeq += vCodons[codon(rng)].first;
    if (rng() % 3 == 0) strSeq += "taa";
  }
  strSeq.resize(kBases);
  return strSeq;
}

// Makes four weights per position, each up to 1 / iLen, so one weight from every position adds up
// to about 1 at most, whatever the length.
SIGNAL RandomSignal(std::mt19937& rng, int16_t iLen, int16_t iSite) {
  SIGNAL sig;
  sig.iLen = iLen;
  sig.iSite = iSite;
  sig.fNorm = 1.0f;
  std::uniform_real_distribution<float> w(0.0f, 1.0f / static_cast<float>(iLen));
  for (int i = 0; i < 4 * iLen; i++) sig.pfWeights.push_back(w(rng));
  return sig;
}

ParamVector RandomVector(std::mt19937& rng, int n, float fOffset, float fScale) {
  ParamVector pv;
  std::uniform_real_distribution<double> w(-0.05, 0.05);
  for (int i = 0; i < n; i++) pv.adWeights.push_back(w(rng));
  pv.fOffset = fOffset;
  pv.fScale = fScale;
  return pv;
}

// Weights on signals, hexamer, length and frame measures, so scores spread
// around the lenient thresholds.
ParamVector ScoreVector() {
  ParamVector pv;
  pv.adWeights = {0.3, 0.3, 0.8, 0.1, 0.1, 0.1, 0.0, 0.0, 0.1, 0.0, 0.0, 0.5, 0.3, 0.3, 0.1,
                  0.0};
  pv.fOffset = -0.8f;
  pv.fScale = 2.0f;
  return pv;
}

// Members are initialised in the order of their declaration, not of the initialiser list.
// strForward must precede pchSeq, which copies it, err must precede discriminant, and ctx comes
// last because it is built from the others. The order of the signals also decides which random
// numbers each one gets.
struct Analysis {
  std::string strForward;
  std::string pchSeq;
  Locus locus;
  ExonThresholds thr;
  SIGNAL sigAtg, sigAcceptor, sigDonor;
  HexamerTable hexamer{};
  std::ostringstream out, err;
  CompositionModel composition;
  Discriminant discriminant;
  HASH hashAtg, hashAg, hashGt;
  StopFrames sfMeasure, sfSearch;
  ExonContext ctx;

  Analysis(std::string strSeq, std::mt19937& rng)
      : strForward(std::move(strSeq)),
        pchSeq(strForward),
        sigAtg(RandomSignal(rng, 12, 6)),
        sigAcceptor(RandomSignal(rng, 20, 16)),
        sigDonor(RandomSignal(rng, 12, 4)),
        composition(RandomVector(rng, 8, 0.5f, 1.0f), RandomVector(rng, 84, 0.5f, 1.0f)),
        discriminant([] {
          std::array<ParamVector, 6> apv;
          apv.fill(ScoreVector());
          return apv;
        }(), err),
        ctx{locus,       pchSeq,  thr,    sigAtg, sigAcceptor, sigDonor, hexamer, composition,
            discriminant, hashAtg, hashAg, hashGt, sfMeasure,  out,      err} {
    locus.szName.Assign("BENCH");
    locus.lSeqLen = static_cast<int32_t>(strForward.size());
    thr.pfFirstThr = {0.3f, 0.0f, 0.0f, 0.0f};
    thr.pfInternalThr = {0.3f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f,
                         0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0e6f};
    thr.pfTerminalThr = {0.3f, 0.0f, 0.0f, 0.0f};
    std::uniform_int_distribution<int> score(0, 255);
    // Two draws make the high and the low byte: 3 and 5 give 3 * 256 + 5 = 773, and the largest
    // value, 65535, still fits.
    for (uint16_t& w : hexamer.awScore)
      w = static_cast<uint16_t>(score(rng) * 256 + score(rng));
  }

  void FreeIndexes() {
    hashGt.Free();
    hashAtg.Free();
    hashAg.Free();
  }

  // One locus: forward pass, reverse complement, reverse pass, restored text.
  int32_t Run() {
    const SearchOptions opt;
    VUMASEG segForward, segReverse;
    // The previous run left the reverse complement here, so each iteration has to start from the
    // kept forward text.
    pchSeq = strForward;
    BuildSiteIndexes(hashAtg, hashGt, hashAg, pchSeq, locus.lSeqLen);
    RunSearchPass(ctx, sfSearch, opt, 'F', segForward);
    ReverseComplement(pchSeq);
    // The indexes describe the forward text, so they are released and rebuilt once the text has
    // been turned round.
    FreeIndexes();
    BuildSiteIndexes(hashAtg, hashGt, hashAg, pchSeq, locus.lSeqLen);
    RunSearchPass(ctx, sfSearch, opt, 'R', segReverse);
    // Leaves the indexes empty for the next iteration, which builds them without freeing first.
    FreeIndexes();
    return segForward.iCount + segReverse.iCount;
  }

  // Kept candidates of both strands, before selection (not timed).
  int32_t Candidates() {
    int32_t lCount = 0;
    for (int iPass = 0; iPass < 2; iPass++) {
      pchSeq = strForward;
      // Each pass starts from the forward text, so the second turns it round exactly once.
      if (iPass) ReverseComplement(pchSeq);
      BuildSiteIndexes(hashAtg, hashGt, hashAg, pchSeq, locus.lSeqLen);
      VUMASEG seg;
      seg.Alloc(300);
      seg.lTo = locus.lSeqLen;
      seg.Search(ctx, sfSearch, SearchOptions{}, iPass ? 'R' : 'F');
      lCount += seg.iCount;
      FreeIndexes();
    }
    return lCount;
  }
};

void BM_ForwardAndReverseAnalysis(benchmark::State& state) {
  std::string strSeq = TrainingBases();
  // TrainingBases cuts its text at kBases, so equality means there was enough; a shorter text is
  // dropped whole, not topped up.
  const bool bTraining = strSeq.size() == kBases;
  if (!bTraining) strSeq = GeneratedBases();
  std::mt19937 rng(7);
  Analysis analysis(std::move(strSeq), rng);
  // Counted before the timing loop, so this extra search does not enter the measured time.
  const int32_t lCandidates = analysis.Candidates();
  int32_t lPredicted = 0;
  for (auto _ : state) {
    lPredicted = analysis.Run();
    benchmark::DoNotOptimize(lPredicted);
  }
  state.SetLabel(bTraining ? "train-human bases" : "generated bases");
  state.counters["kept_candidates"] = lCandidates;
  state.counters["predictions"] = lPredicted;
  // Each base counts once per iteration although both strands are searched; kIsRate divides the
  // total by the elapsed time.
  state.counters["bases_per_second"] = benchmark::Counter(
      static_cast<double>(kBases) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardAndReverseAnalysis)->Unit(benchmark::kMillisecond);

// The discriminant score of 1024 records of every class: each scored on its
// own (argument 1) or in batches of the argument's size, whose sums run
// interleaved. The time is per record.
void BM_DiscriminantScores(benchmark::State& state) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> weight(-2.0, 2.0);
  std::uniform_real_distribution<float> measure(0.0f, 1.0f);
  std::array<ParamVector, 6> apv;
  for (ParamVector& pv : apv) {
    // Fifteen weights, as many as the measures 1 to 15 filled in below.
    for (int i = 0; i < 15; ++i) pv.adWeights.push_back(weight(rng));
    pv.fOffset = 10.0f;
    pv.fScale = 20.0f;
  }
  std::ostringstream err;
  const Discriminant disc(std::move(apv), err);
  std::vector<VUMA> vRecords(1024);
  std::vector<DotProdItem> vItems;
  for (std::size_t k = 0; k < vRecords.size(); ++k) {
    // Classes alternate f, i, t, f and so on, so a batch of two or more mixes classes.
    vRecords[k].chClass = "fit"[k % 3];
    for (std::size_t i = 1; i < 16; ++i) vRecords[k].fMeasure[i] = measure(rng);
    // The items point into vRecords, which has its full size already and must not grow from here
    // on.
    vItems.push_back({&vRecords[k], 0});
  }
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    if (n == 1) {
      for (VUMA& r : vRecords) disc.DotProd(r, 0);
    } else {
      // The minimum shortens a last batch that is not full; 1024 divides evenly by 2, 4 and 8, so
      // the registered sizes have none.
      for (std::size_t k = 0; k < vItems.size(); k += n)
        disc.DotProd(std::span<const DotProdItem>(vItems).subspan(k, std::min(n, vItems.size() - k)));
    }
    benchmark::DoNotOptimize(vRecords.data());
    // Makes the compiler assume that the records' memory is read, so stores into them are not
    // dropped as unused.
    benchmark::ClobberMemory();
  }
  // Counts 1024 records per iteration for every batch size, which makes the item rates comparable.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vRecords.size()));
}
BENCHMARK(BM_DiscriminantScores)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
