// The candidate search, the known-exon set and the search pass on small
// hand-made sequences with hand-set parameters, and the set-level writers.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/basics.h"
#include "config/config_file.h"
#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/model_codes.h"
#include "sites/hash.h"
#include "search/search_pass.h"
#include "search/vumaseg.h"
#include "seqfile/report.h"
#include "tests/test_support.h"

namespace {

// A signal of one base with no weights: every a, c, g, t scores 1.0.
SIGNAL FlatSignal() {
  SIGNAL sig;
  sig.iLen = 1;
  sig.iSite = 0;
  sig.fNorm = 1.0f;
  sig.pfWeights.assign(4, 0.0f);
  return sig;
}

// Discriminant whose three class vectors all weigh one measure (iMeasure,
// 1 ... 15) by 1.0, or none when iMeasure is 0; score = (sum + offset) / 1.
std::array<ParamVector, 6> Vectors(int iMeasure, float fOffset) {
  ParamVector pv;
  pv.adWeights.assign(kDiscriminantWeights, 0.0);
  if (iMeasure > 0) pv.adWeights[static_cast<std::size_t>(iMeasure - 1)] = 1.0;
  pv.fOffset = fOffset;
  pv.fScale = 1.0f;
  std::array<ParamVector, 6> apv;
  apv.fill(pv);
  return apv;
}

ExonThresholds LenientThresholds() {
  ExonThresholds thr;
  // score, start/acceptor signal, donor signal, hexamer
  thr.pfFirstThr = {0.1f, 0.5f, 0.5f, 0.0f};
  // ... replacement values 4 to 11, 12 unused, 13 the upstream open frame limit
  thr.pfInternalThr = {0.1f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f,
                       0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 100000.0f};
  thr.pfTerminalThr = {0.1f, 0.5f, 0.0f, 0.0f};
  return thr;
}

// A text of 'c' (which forms no site and no stop codon) with the given
// pieces written at their text indexes.
std::string Text(int32_t N, const std::vector<std::pair<int32_t, std::string>>& vPieces) {
  std::string s(static_cast<std::size_t>(N), 'c');
  for (const auto& [i, str] : vPieces) s.replace(static_cast<std::size_t>(i), str.size(), str);
  return s;
}

// Everything a search reads, built from a text and hand-set parameters.
struct SearchBench {
  std::string pchSeq;
  Locus locus;
  ExonThresholds thr;
  SIGNAL sigAtg = FlatSignal();
  SIGNAL sigAcceptor = FlatSignal();
  SIGNAL sigDonor = FlatSignal();
  HexamerTable hexamer{};  // every hexamer scores 0
  std::ostringstream out;
  std::ostringstream err;
  CompositionModel composition{ParamVector{std::vector<double>(8, 0.0), 0.0f, 1.0f},
                               ParamVector{std::vector<double>(84, 0.0), 0.0f, 1.0f}};
  Discriminant discriminant;
  HASH hashAtg, hashAg, hashGt;
  StopFrames sfMeasure, sfSearch;
  ExonContext ctx;

  SearchBench(std::string strSeq, ExonThresholds thrIn, std::array<ParamVector, 6> apv)
      : pchSeq(std::move(strSeq)),
        thr(std::move(thrIn)),
        discriminant(std::move(apv), err),
        ctx{locus,       pchSeq,  thr,     sigAtg, sigAcceptor, sigDonor,  hexamer, composition,
            discriminant, hashAtg, hashAg, hashGt, sfMeasure,   out,       err} {
    locus.szName.Assign("TESTSEQ");
    locus.lSeqLen = static_cast<int32_t>(pchSeq.size());
    BuildSiteIndexes(hashAtg, hashGt, hashAg, pchSeq, locus.lSeqLen);
  }

  VUMASEG Search(const SearchOptions& opt, char chStrand = 'F') {
    VUMASEG seg;
    seg.Alloc(300);
    seg.lFrom = 0;
    seg.lTo = ctx.N();
    seg.Search(ctx, sfSearch, opt, chStrand);
    return seg;
  }
};

// "f11..40:00F": class, positions, start and end phase, strand.
std::string Describe(const VUMASEG& seg) {
  std::ostringstream oss;
  for (int16_t i = 0; i < seg.iCount; i++) {
    const VUMA& v = seg.Vuma[static_cast<std::size_t>(i)];
    if (i) oss << ' ';
    oss << v.chClass << v.lStart << ".." << v.lEnd << ':' << v.iStartPhase << v.iEndPhase
        << v.chStrand;
  }
  return oss.str();
}

// A start codon atgt at 10 (its own GT at 12), a donor at 40 and the start
// codon's in-frame stop at 70; an acceptor at 100 whose frames 0, 1, 2 (from
// 102) stop at 159, 130 and never; donors at 153, 156 and 180.
std::string AllClassesText() {
  return Text(240, {{10, "atgt"}, {40, "gt"}, {70, "taa"}, {100, "ag"}, {130, "taa"},
                    {153, "gt"}, {156, "gt"}, {159, "taa"}, {180, "gt"}});
}
const char* const kAllClasses =
    "f11..40:00F t103..162:00F i103..156:00F i103..156:11F i103..180:11F";

SearchOptions Opt(int16_t f, int16_t i, int16_t t) {
  SearchOptions opt;
  opt.bFirstOnly = f;
  opt.bInternalOnly = i;
  opt.bTerminalOnly = t;
  return opt;
}

TEST(SearchTest, CandidatesOfHandMadeSequences) {
  struct Case {
    const char* szName;
    std::string strSeq;
    SearchOptions opt;
    std::function<void(ExonThresholds&)> fnThr;
    std::string strExpected;
    char chStrand = 'F';
  };
  auto Keep = [](ExonThresholds&) {};
  const std::vector<Case> vCases = {
      {"all three classes in search order", AllClassesText(), Opt(0, 0, 0), Keep, kAllClasses},
      {"reverse strand letter", AllClassesText(), Opt(0, 0, 0), Keep,
       "f11..40:00R t103..162:00R i103..156:00R i103..156:11R i103..180:11R", 'R'},
      {"-f first exons only", AllClassesText(), Opt(1, 0, 0), Keep, "f11..40:00F"},
      {"-i internal exons only", AllClassesText(), Opt(0, 1, 0), Keep,
       "i103..156:00F i103..156:11F i103..180:11F"},
      {"-t terminal exons only", AllClassesText(), Opt(0, 0, 1), Keep, "t103..162:00F"},
      {"-f -i give none", AllClassesText(), Opt(1, 1, 0), Keep, ""},
      {"-f -t give none", AllClassesText(), Opt(1, 0, 1), Keep, ""},
      {"-i -t give none", AllClassesText(), Opt(0, 1, 1), Keep, ""},
      // The GT of atgt lies 2 bases after the start codon's a: it is passed
      // over and the donor at 40 still closes a first exon.
      {"atgt start codon: the close donor does not end the walk",
       Text(120, {{10, "atgt"}, {40, "gt"}, {70, "taa"}}), Opt(1, 0, 0), Keep, "f11..40:00F"},
      {"donor 21 bases after the start codon is too close",
       Text(120, {{10, "atg"}, {31, "gt"}, {70, "taa"}}), Opt(1, 0, 0), Keep, ""},
      {"donor 22 bases after the start codon is taken",
       Text(120, {{10, "atg"}, {32, "gt"}, {70, "taa"}}), Opt(1, 0, 0), Keep, "f11..32:01F"},
      {"donor beyond the in-frame stop is not taken",
       Text(120, {{10, "atg"}, {73, "gt"}, {70, "taa"}}), Opt(1, 0, 0), Keep, ""},
      {"start signal at its threshold passes", Text(120, {{10, "atg"}, {40, "gt"}, {70, "taa"}}),
       Opt(1, 0, 0), [](ExonThresholds& t) { t.pfFirstThr[1] = 1.0f; t.pfFirstThr[2] = 1.0f; },
       "f11..40:00F"},
      {"weak start codon rescued by an acceptor at a - 2",
       Text(120, {{8, "agatg"}, {40, "gt"}, {70, "taa"}}), Opt(1, 0, 0),
       [](ExonThresholds& t) { t.pfFirstThr[1] = 1.5f; }, "f11..40:00F"},
      {"rescue window reaches a - 5", Text(120, {{5, "ag"}, {10, "atg"}, {40, "gt"}, {70, "taa"}}),
       Opt(1, 0, 0), [](ExonThresholds& t) { t.pfFirstThr[1] = 1.5f; }, "f11..40:00F"},
      {"acceptor at a - 6 rescues nothing",
       Text(120, {{4, "ag"}, {10, "atg"}, {40, "gt"}, {70, "taa"}}), Opt(1, 0, 0),
       [](ExonThresholds& t) { t.pfFirstThr[1] = 1.5f; }, ""},
      {"rescue acceptor must score above its threshold",
       Text(120, {{8, "agatg"}, {40, "gt"}, {70, "taa"}}), Opt(1, 0, 0),
       [](ExonThresholds& t) { t.pfFirstThr[1] = 1.5f; t.pfInternalThr[1] = 1.0f; }, ""},
      {"start codon at index 4 has no rescue window",
       Text(120, {{2, "agatg"}, {34, "gt"}, {64, "taa"}}), Opt(1, 0, 0),
       [](ExonThresholds& t) { t.pfFirstThr[1] = 1.5f; }, ""},
      {"earliest terminal stop codon: acceptor at 100, stop at 156",
       Text(200, {{100, "ag"}, {110, "taa"}, {118, "taa"}, {156, "taa"}}), Opt(0, 0, 0), Keep,
       "t103..159:00F"},
      {"all frames closed before a + 56: acceptor skipped",
       Text(200, {{100, "ag"}, {110, "taa"}, {118, "taa"}, {153, "taa"}, {180, "gt"}}),
       Opt(0, 0, 0), Keep, ""},
      {"stop codon ending the locus gives a terminal exon to N",
       Text(183, {{100, "ag"}, {180, "taa"}}), Opt(0, 0, 1), Keep, "t103..183:00F"},
      {"frames without a stop codon give no terminal exon", Text(240, {{100, "ag"}}),
       Opt(0, 0, 1), Keep, ""},
      {"acceptor below its threshold", AllClassesText(), Opt(0, 1, 0),
       [](ExonThresholds& t) { t.pfInternalThr[1] = 1.01f; }, ""},
      {"terminal acceptor threshold only stops terminal exons", AllClassesText(), Opt(0, 0, 0),
       [](ExonThresholds& t) { t.pfTerminalThr[1] = 1.01f; },
       "f11..40:00F i103..156:00F i103..156:11F i103..180:11F"},
      {"donor below its threshold", AllClassesText(), Opt(0, 0, 0),
       [](ExonThresholds& t) { t.pfInternalThr[2] = 1.01f; t.pfFirstThr[2] = 1.01f; },
       "t103..162:00F"},
      {"score equal to the threshold is not kept", AllClassesText(), Opt(0, 0, 0),
       [](ExonThresholds& t) { t.pfFirstThr[0] = 0.5f; t.pfInternalThr[0] = 0.5f; },
       "t103..162:00F"},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    ExonThresholds thr = LenientThresholds();
    c.fnThr(thr);
    // All weights 0 and offset 0.5: every candidate scores 0.5.
    SearchBench bench(c.strSeq, thr, Vectors(0, 0.5f));
    VUMASEG seg = bench.Search(c.opt, c.chStrand);
    EXPECT_EQ(Describe(seg), c.strExpected);
    EXPECT_LT(seg.iCount, seg.iSize);  // a record under construction remains
    for (int16_t i = 0; i < seg.iCount; i++) {
      const VUMA& v = seg.Vuma[static_cast<std::size_t>(i)];
      EXPECT_FLOAT_EQ(v.fMeasure[0], 0.5f);
      EXPECT_EQ(v.iType, -1);  // no CDS table: the type stays unset
      EXPECT_FLOAT_EQ(v.fMeasure[2], v.chClass == 't' ? 0.0f : 1.0f);
    }
    EXPECT_EQ(bench.err.str(), "");
    EXPECT_EQ(bench.out.str(), "");
  }
}

TEST(SearchTest, RescuedStartScoreAndSignalScores) {
  ExonThresholds thr = LenientThresholds();
  thr.pfFirstThr[1] = 1.5f;
  SearchBench bench(Text(120, {{8, "agatg"}, {40, "gt"}, {70, "taa"}}), thr, Vectors(0, 0.5f));
  VUMASEG seg = bench.Search(Opt(1, 0, 0));
  ASSERT_EQ(seg.iCount, 1);
  EXPECT_EQ(seg.Vuma[0].fMeasure[1], 0.68f);
  EXPECT_EQ(seg.Vuma[0].fMeasure[2], 1.0f);
}

TEST(SearchTest, DiscriminantChoosesAmongCandidates) {
  // Score = the length measure: internal exons of 54 bases score 1 - 88/144,
  // the one of 78 bases 1 - 64/144; only the latter exceeds 0.5.
  ExonThresholds thr = LenientThresholds();
  thr.pfInternalThr[0] = 0.5f;
  SearchBench bench(AllClassesText(), thr, Vectors(12, 0.0f));
  VUMASEG seg = bench.Search(Opt(0, 1, 0));
  EXPECT_EQ(Describe(seg), "i103..180:11F");
  ASSERT_EQ(seg.iCount, 1);
  EXPECT_NEAR(seg.Vuma[0].fMeasure[0], 1.0 - 64.0 / 144.0, 1e-6);
}

TEST(SearchTest, SetGrowsPastItsFirstCapacity) {
  // One acceptor with every frame open and a donor every third base from
  // a + 56: three internal exons per donor, more than 300 in all.
  std::vector<std::pair<int32_t, std::string>> vPieces = {{100, "ag"}};
  std::vector<int32_t> vlDonor;
  for (int32_t c = 156; c + 3 < 600; c += 3) {
    vPieces.push_back({c, "gt"});
    vlDonor.push_back(c);
  }
  SearchBench bench(Text(600, vPieces), LenientThresholds(), Vectors(0, 0.5f));
  VUMASEG seg = bench.Search(Opt(0, 0, 0));
  ASSERT_EQ(seg.iCount, static_cast<int16_t>(3 * vlDonor.size()));
  EXPECT_GT(seg.iCount, 300);
  EXPECT_LT(seg.iCount, seg.iSize);
  for (int16_t i = 0; i < seg.iCount; i++) {
    SCOPED_TRACE(i);
    const VUMA& v = seg.Vuma[static_cast<std::size_t>(i)];
    const int16_t k = static_cast<int16_t>(i % 3);
    EXPECT_EQ(v.chClass, 'i');
    EXPECT_EQ(v.lStart, 103);
    EXPECT_EQ(v.lEnd, vlDonor[static_cast<std::size_t>(i / 3)]);
    EXPECT_EQ(v.iStartPhase, (3 - k) % 3);
    EXPECT_EQ(v.iEndPhase, (v.lEnd - v.lStart + 1 - k) % 3);
  }
}

// A set searched again starts with fresh records in the storage it holds:
// the same candidates as in a new set, nothing left of the earlier search
// behind them, and no growth from nothing.
TEST(SearchTest, SetSearchedAgainKeepsItsStorage) {
  std::vector<std::pair<int32_t, std::string>> vPieces = {{100, "ag"}};
  for (int32_t c = 156; c + 3 < 600; c += 3) vPieces.push_back({c, "gt"});
  SearchBench benchMany(Text(600, vPieces), LenientThresholds(), Vectors(0, 0.5f));
  SearchBench benchFew(AllClassesText(), LenientThresholds(), Vectors(0, 0.5f));
  const std::string strMany = Describe(benchMany.Search(Opt(0, 0, 0)));
  VUMASEG seg;
  seg.Vuma.reserve(2000);
  const VUMA* pStorage = seg.Vuma.data();
  for (SearchBench* pBench : {&benchMany, &benchFew, &benchMany}) {
    SCOPED_TRACE(pBench == &benchFew ? "few" : "many");
    SearchCandidates(pBench->ctx, pBench->sfSearch, Opt(0, 0, 0), 'F', seg);
    EXPECT_EQ(Describe(seg), pBench == &benchFew ? std::string(kAllClasses) : strMany);
    EXPECT_EQ(seg.Vuma.data(), pStorage);
    EXPECT_EQ(seg.Vuma.capacity(), 2000u);
    ASSERT_EQ(seg.Vuma.size(), static_cast<std::size_t>(seg.iSize));
    for (std::size_t i = static_cast<std::size_t>(seg.iCount) + 1; i < seg.Vuma.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seg.Vuma[i].chClass, ' ');
      EXPECT_EQ(seg.Vuma[i].lStart, 0);
      EXPECT_EQ(seg.Vuma[i].fMeasure[0], -1.0f);
    }
  }
}

// Vectors that fail to load end the search at its first measured
// candidate, whether the scores are taken one at a time or in batches: the
// set is left with no record in use and that candidate under construction.
TEST(SearchTest, MissingVectorsEndTheSearchAtTheFirstCandidate) {
  SearchBench bench(AllClassesText(), LenientThresholds(), Vectors(0, 0.5f));
  for (int16_t iBatch : {int16_t{1}, kScoreBatchMax}) {
    SCOPED_TRACE(iBatch);
    ConfigFile cfg;
    cfg.OpenText("[HFEXONA.DV]\n1 0 0 1\n");
    std::ostringstream err;
    const Discriminant discMissing(cfg, err);
    ExonContext ctx{bench.locus,       bench.pchSeq,    bench.thr,     bench.sigAtg,
                    bench.sigAcceptor, bench.sigDonor,  bench.hexamer, bench.composition,
                    discMissing,       bench.hashAtg,   bench.hashAg,  bench.hashGt,
                    bench.sfMeasure,   bench.out,       bench.err};
    VUMASEG seg;
    seg.Alloc(300);
    seg.lFrom = 0;
    seg.lTo = ctx.N();
    SearchOptions opt;
    opt.iScoreBatch = iBatch;
    try {
      seg.Search(ctx, bench.sfSearch, opt, 'F');
      ADD_FAILURE() << "no Fatal";
    } catch (const Fatal& f) {
      EXPECT_EQ(f.iStatus, 255);
    }
    EXPECT_EQ(err.str(), "Error reading configuration file\n");
    EXPECT_EQ(seg.iCount, 0);
    EXPECT_EQ(seg.Vuma[0].chClass, 'f');
    EXPECT_EQ(seg.Vuma[0].lStart, 11);
    EXPECT_EQ(seg.Vuma[0].lEnd, 40);
  }
}

// The caller's site scores stand for the search's own: scores equal to the
// signals' give the very same set; other scores are what it stores and
// tests (a donor below the threshold closes no exon).
TEST(SearchTest, SiteScoresGivenByTheCaller) {
  SearchBench bench(AllClassesText(), LenientThresholds(), Vectors(0, 0.5f));
  const std::size_t N = bench.pchSeq.size();
  std::vector<float> afAtg(N, 0.0f), afAg(N, 0.0f), afGt(N, 0.0f);
  auto Fill = [&](const HASH& h, const SIGNAL& sig, std::vector<float>& af, float fStep) {
    for (int16_t i = 0; i < h.iCount; ++i) {
      const int32_t p = h.iPos[static_cast<std::size_t>(i)];
      af[static_cast<std::size_t>(p)] = static_cast<float>(sig.Score(bench.pchSeq, p)) - fStep * i;
    }
  };
  const VUMASEG segOwn = bench.Search(Opt(0, 0, 0));
  Fill(bench.hashAtg, bench.sigAtg, afAtg, 0.0f);
  Fill(bench.hashAg, bench.sigAcceptor, afAg, 0.0f);
  Fill(bench.hashGt, bench.sigDonor, afGt, 0.0f);
  const SiteScores scores{afAtg, afAg, afGt};
  bench.ctx.pSiteScores = &scores;
  const VUMASEG segGiven = bench.Search(Opt(0, 0, 0));
  EXPECT_EQ(Describe(segGiven), kAllClasses);
  ASSERT_EQ(segGiven.iCount, segOwn.iCount);
  for (int16_t i = 0; i < segOwn.iCount; ++i)
    EXPECT_EQ(segGiven.Vuma[static_cast<std::size_t>(i)].fMeasure,
              segOwn.Vuma[static_cast<std::size_t>(i)].fMeasure) << i;
  // The GTs at 12, 40, 153, 156, 180 scored 1, 0.85, 0.7, 0.55, 0.4: the
  // last is below 0.5, and the others' scores are stored.
  Fill(bench.hashGt, bench.sigDonor, afGt, 0.15f);
  const VUMASEG segLower = bench.Search(Opt(0, 0, 0));
  ASSERT_EQ(Describe(segLower), "f11..40:00F t103..162:00F i103..156:00F i103..156:11F");
  EXPECT_FLOAT_EQ(segLower.Vuma[0].fMeasure[kMeasureDonorSignal], 0.85f);
  EXPECT_FLOAT_EQ(segLower.Vuma[2].fMeasure[kMeasureDonorSignal], 0.55f);
}

// A first exon 11..40, an acceptor at 200 whose only frame open at its donor
// 344 gives a 142-base internal exon, a terminal exon 603..728 from the
// acceptor at 600, and a second first exon 401..440 right after the internal
// exon. Scores are the length measures, so the internal and terminal exons
// score 1.0; the other terminal candidates stay below 0.95.
std::string PassText() {
  return Text(800, {{10, "atg"}, {40, "gt"}, {70, "taa"}, {200, "ag"}, {280, "taa"},
                    {285, "taa"}, {344, "gt"}, {400, "atg"}, {440, "gt"}, {469, "taa"},
                    {600, "ag"}, {725, "taa"}});
}

TEST(SearchPassTest, SelectionSequence) {
  struct Case {
    const char* szName;
    char chStrand;
    SearchOptions opt;
    std::string strExpected;
  };
  const std::vector<Case> vCases = {
      {"forward: the first exon after the strong internal exon is filtered out", 'F',
       Opt(0, 0, 0), "f11..40:00F i203..344:20F t603..728:00F"},
      {"reverse: the same structure, visited from the highest key", 'R', Opt(0, 0, 0),
       "f11..40:00R i203..344:20R t603..728:00R"},
      {"-f skips the filter", 'F', Opt(1, 0, 0), "f11..40:00F f401..440:01F"},
      {"-t", 'F', Opt(0, 0, 1), "t603..728:00F"},
      {"two options: empty final set", 'F', Opt(1, 1, 0), ""},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    ExonThresholds thr = LenientThresholds();
    thr.pfFirstThr[0] = 0.5f;
    thr.pfInternalThr[0] = 0.5f;
    thr.pfTerminalThr[0] = 0.95f;
    SearchBench bench(PassText(), thr, Vectors(12, 0.0f));
    VUMASEG final;
    RunSearchPass(bench.ctx, bench.sfSearch, c.opt, c.chStrand, final);
    EXPECT_EQ(Describe(final), c.strExpected);
    for (int16_t i = 0; i < final.iCount; i++)
      EXPECT_EQ(final.Vuma[static_cast<std::size_t>(i)].iGroup, 0);
  }
}

TEST(BuildKnownSetTest, ClassesScoresAndMeasuresLines) {
  struct Case {
    const char* szName;
    std::vector<std::pair<int32_t, int32_t>> vKnown;
    std::string strClasses;
  };
  const std::vector<Case> vCases = {
      {"three segments", {{11, 40}, {203, 344}, {603, 728}}, "FIT"},
      {"two segments", {{11, 40}, {603, 728}}, "FT"},
      {"one segment", {{11, 40}}, "F"},
      {"none", {}, ""},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    for (int16_t bMeasure : {0, 1}) {
      SearchBench bench(PassText(), LenientThresholds(), Vectors(12, 0.0f));
      for (const auto& [lStart, lEnd] : c.vKnown) {
        KnownExon& k = bench.locus.aKnown[KIND_CDS][static_cast<std::size_t>(
            bench.locus.aiKnownCount[KIND_CDS]++)];
        k.lStart = lStart;
        k.lEnd = lEnd;
        k.iStartPhase = 0;
        k.iEndPhase = static_cast<int16_t>((lEnd - lStart + 1) % 3);
      }
      VUMASEG segKnown;
      std::ostringstream osStat;
      BuildKnownSet(segKnown, bench.ctx, bMeasure, osStat);
      ASSERT_EQ(segKnown.iCount, static_cast<int16_t>(c.vKnown.size()));
      std::string strClasses;
      std::ostringstream ossExpected;
      for (int16_t i = 0; i < segKnown.iCount; i++) {
        const VUMA& v = segKnown.Vuma[static_cast<std::size_t>(i)];
        strClasses += v.chClass;
        EXPECT_EQ(v.chStrand, 'F');
        EXPECT_EQ(v.iType, 21);
        EXPECT_EQ(v.lStart, c.vKnown[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(v.lEnd, c.vKnown[static_cast<std::size_t>(i)].second);
        EXPECT_EQ(v.fMeasure[0], v.fMeasure[12]);  // the score is stored
        if (bMeasure) v.WriteMeasures("TESTSEQ", ossExpected);
      }
      EXPECT_EQ(strClasses, c.strClasses);
      EXPECT_EQ(osStat.str(), ossExpected.str());
    }
  }
}

// Set-level writers.

VUMA Record(char chClass, char chStrand, int32_t lStart, int32_t lEnd, float fScore,
            int16_t iStartPhase, int16_t iEndPhase, const char* pchAA) {
  VUMA v;
  v.chClass = chClass;
  v.chStrand = chStrand;
  v.lStart = lStart;
  v.lEnd = lEnd;
  v.fMeasure[0] = fScore;
  v.iStartPhase = iStartPhase;
  v.iEndPhase = iEndPhase;
  if (pchAA) v.pchAA = pchAA;
  return v;
}

VUMASEG SetOf(const std::vector<VUMA>& vRec) {
  VUMASEG seg;
  seg.Alloc(static_cast<int16_t>(vRec.size() + 1));
  for (const VUMA& v : vRec) seg.Vuma[static_cast<std::size_t>(seg.iCount++)] = v;
  return seg;
}

const char* const kEntryFirst =
    "     exon            <101..250\n"
    "                     /note=\"PELTARI-predicted first coding exon\"\n"
    "                     /note=\"Confidence:high. Phase: 00\"\n"
    "                     /translation=\"MKV\"\n";
const char* const kEntryTerminal =
    "     exon            complement(<841..900)\n"
    "                     /note=\"PELTARI-predicted terminal coding exon\"\n"
    "                     /note=\"Confidence:very high. Phase: 21\"\n"
    "                     /translation=\"LS*\"\n";

TEST(FeatureBlockTest, WholeBlocks) {
  const std::vector<std::string> vFeatures = {
      "     source          1..1000",
      "                     /organism=\"Homo sapiens\"",
      "     gene            500..950",
      "                     /gene=\"X\"",
      "     misc_feature    960..990",
  };
  const std::string strHeader = "FEATURES             LOCATION/QUALIFIERS\n";
  const std::string strSource = vFeatures[0] + "\n" + vFeatures[1] + "\n";
  const std::string strGene = vFeatures[2] + "\n" + vFeatures[3] + "\n";
  const std::string strMisc = vFeatures[4] + "\n";
  struct Case {
    const char* szName;
    int16_t iFormat;
    int16_t bFeatureTable;
    int16_t bBrief;
    bool bPredictions;
    std::string strPrefix;
    std::string strExpected;
  };
  const std::vector<Case> vCases = {
      {"input lines merged by position", FORMAT_GENBANK, 1, 0, true, "  ",
       strHeader + strSource + kEntryFirst + strGene + kEntryTerminal + strMisc},
      {"-b: header and entries only", FORMAT_GENBANK, 1, 1, true, "  ",
       strHeader + kEntryFirst + kEntryTerminal},
      {"feature table, no prediction: all input lines", FORMAT_GENBANK, 1, 0, false, "  ",
       strHeader + strSource + strGene + strMisc},
      {"no feature table, no prediction: nothing", FORMAT_GENBANK, 0, 0, false, "  ", ""},
      {"FASTA input with predictions", FORMAT_FASTA, 0, 0, true, "  ",
       strHeader + kEntryFirst + kEntryTerminal},
      {"EMBL: two-line header and FT prefix", FORMAT_EMBL, 0, 1, true, "FT",
       "FH   Key             Location/Qualifiers\nFH\n"
       "FT   exon            <101..250\n"
       "FT                   /note=\"PELTARI-predicted first coding exon\"\n"
       "FT                   /note=\"Confidence:high. Phase: 00\"\n"
       "FT                   /translation=\"MKV\"\n"
       "FT   exon            complement(<841..900)\n"
       "FT                   /note=\"PELTARI-predicted terminal coding exon\"\n"
       "FT                   /note=\"Confidence:very high. Phase: 21\"\n"
       "FT                   /translation=\"LS*\"\n"},
  };
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.szName);
    Locus locus;
    locus.lSeqLen = 1000;
    locus.iFormat = c.iFormat;
    locus.bFeatureTable = c.bFeatureTable;
    if (c.bFeatureTable) locus.vstrFeatures = vFeatures;
    // The merged set of a reverse run: forward first exon, then the reverse
    // terminal exon whose forward-strand end (its key) is 900.
    VUMASEG seg = c.bPredictions
                      ? SetOf({Record('f', 'F', 101, 250, 0.75f, 0, 0, "MKV"),
                               Record('t', 'R', 101, 160, 0.9f, 1, 2, "LS*")})
                      : SetOf({});
    FeatureMerge merge;
    std::ostringstream out;
    seg.WriteFeatureBlock(locus, c.strPrefix, c.bBrief, merge, out);
    EXPECT_EQ(out.str(), c.strExpected);
    for (int16_t i = 0; i < seg.iCount; i++)
      EXPECT_FALSE(seg.Vuma[static_cast<std::size_t>(i)].pchAA.has_value());
  }
}

TEST(FeatureBlockTest, TranslationsAndMeasuresOfASet) {
  const std::string strSeq = "atggcctaacc";
  VUMASEG seg = SetOf({Record('f', 'F', 1, 9, 0.5f, 0, 0, nullptr),
                       Record('i', 'R', 3, 9, 0.5f, 0, 1, nullptr)});
  seg.TranslateAll(strSeq);
  ASSERT_TRUE(seg.Vuma[0].pchAA.has_value());
  EXPECT_EQ(*seg.Vuma[0].pchAA, "MA*");
  EXPECT_EQ(*seg.Vuma[1].pchAA, "GL");

  std::ostringstream os;
  seg.WriteTranslations(strSeq, 11, os);
  EXPECT_EQ(os.str(),
            "> VUMA 1..9\natggcctaa\n> VUMA 1..9 Amino Acid Translation\nMA*\n"
            "> VUMA complement(3..9)\nggcctaa\n> VUMA complement(3..9) Amino Acid "
            "Translation\nGL\n");

  std::ostringstream osNone;
  seg.WriteMeasures(0, "TESTSEQ", osNone);
  EXPECT_EQ(osNone.str(), "");
  std::ostringstream osLines, osExpected;
  seg.WriteMeasures(1, "TESTSEQ", osLines);
  seg.Vuma[0].WriteMeasures("TESTSEQ", osExpected);
  seg.Vuma[1].WriteMeasures("TESTSEQ", osExpected);
  EXPECT_EQ(osLines.str(), osExpected.str());
}

// Whole runs on the site_score parameters, whose start-codon and acceptor
// weights put a site's exact score and its twice-rounded float score on the
// two sides of the threshold: the stored start score is rounded once (just
// below its threshold: no exon), and the rescue acceptor, stored nowhere, is
// tested unrounded (just above: the start codon behind it is rescued).
TEST(SearchRunTest, SiteScoresAreRoundedOnlyWhereStored) {
  struct Case {
    const char* pchName;
    const char* pchSeq;
    std::string strFeatures;  // the report after the header
  };
  const Case aCases[] = {
      {"X", "cccccccccc" "atg" "aaaaaaaaaaaaaaaaaaaaaaaa" "gt" "cccccccccccccccccccc", ""},
      {"Y", "cccccccccc" "ag" "atg" "aaaaaaaaaaaaaaaaaaaaaaaa" "gt" "cccccccccccccccccccc",
       "FEATURES             LOCATION/QUALIFIERS\n"
       "     exon            <13..39\n"
       "                     /note=\"PELTARI-predicted first coding exon\"\n"
       "                     /note=\"Confidence:marginal. Phase: 00\"\n"
       "                     /translation=\"MKKKKKKKK\"\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pchName);
    const std::string strSeq = c.pchSeq;
    testsupport::TempDir dir;
    dir.Write("in.fa", std::string(">") + c.pchName + "\n" + strSeq + "\n");
    const testsupport::RunResult r = testsupport::RunPeltari(
        dir.Path(), {"in.fa"}, testsupport::SourcePath("tests/data/site_score").string());
    EXPECT_EQ(r.iStatus, 0) << r.strErr;
    std::ostringstream osHeader;
    osHeader << "LOCUS       " << c.pchName << "              " << strSeq.size()
             << " bp \nDEFINITION  \nACCESSION   \n";
    EXPECT_EQ(r.strOut, osHeader.str() + c.strFeatures);
  }
}

}  // namespace
