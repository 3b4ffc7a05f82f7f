// The candidate search of one strand, the group numbering of sorted sets and
// the known-exon set.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "exon/discriminant.h"
#include "exon/exon_context.h"
#include "exon/measure_cache.h"
#include "exon/model_codes.h"
#include "search/vumaseg.h"

namespace {

// Length rules of the search, as text-index distances.
constexpr int32_t kFirstMinSpan = 22;     // c - a: a first exon holds >= 22 bases
constexpr int32_t kOpenFrameMin = 56;     // longest frame after an acceptor reaches a + 56
constexpr int32_t kTerminalCodingMin = 54;  // x - (a + 2): coding bases before the stop
constexpr int32_t kRescueWindow = 5;      // acceptor a, g at a - 5 ... a rescues a start codon
constexpr float kRescuedStartScore = 0.68f;

// Site windows are 16-bit; a range beyond that is outside the data model, and
// the index refuses windows past its capacity anyway.
int16_t Pos16(int32_t l) {
  return static_cast<int16_t>(std::clamp<int32_t>(l, INT16_MIN, INT16_MAX));
}

// The forward stop scan from s, from the pass's table of stop codons when
// one serves this text: the same result and entries, without the walk.
int16_t ForwardStops(ExonContext& ctx, int32_t s, int32_t hi, StopFrames& sf) {
  if (ctx.pMeasureCache && ctx.pMeasureCache->Serves(ctx))
    return ctx.pMeasureCache->Stops(s, s, hi, 'F', sf);
  return FindStops(ctx.pchSeq, s, s, hi, sf, 'F');
}

// A site's score as the search stores it: from the caller's table when it
// has one (the same float), else scored here.
float AtgScore(const ExonContext& ctx, int32_t p) {
  return ctx.pSiteScores ? ctx.pSiteScores->afAtg[static_cast<std::size_t>(p)]
                         : static_cast<float>(ctx.sigAtg.Score(ctx.pchSeq, p));
}
float AcceptorScore(const ExonContext& ctx, int32_t p) {
  return ctx.pSiteScores ? ctx.pSiteScores->afAcceptor[static_cast<std::size_t>(p)]
                         : static_cast<float>(ctx.sigAcceptor.Score(ctx.pchSeq, p));
}
float DonorScore(const ExonContext& ctx, int32_t p) {
  return ctx.pSiteScores ? ctx.pSiteScores->afDonor[static_cast<std::size_t>(p)]
                         : static_cast<float>(ctx.sigDonor.Score(ctx.pchSeq, p));
}

}  // namespace

void VUMASEG::Search(ExonContext& ctx, StopFrames& sfSearch, const SearchOptions& opt,
                     char chStrand) {
  const ExonThresholds& thr = ctx.thr;
  const std::string& pchSeq = ctx.pchSeq;
  iCount = 0;
  // The record under construction is record iCount; there must be one.
  if (iSize <= iCount) ReAlloc();
  auto R = [this]() -> VUMA& { return Vuma[static_cast<std::size_t>(iCount)]; };
  // The commit: R becomes a record in use, and the next record under
  // construction starts as a copy of it.
  auto Keep = [this]() {
    if (iCount + 1 >= iSize) ReAlloc();
    iCount++;
    Vuma[static_cast<std::size_t>(iCount)] = Vuma[static_cast<std::size_t>(iCount - 1)];
  };
  // Measured, typed and scored; kept when the score is above the threshold.
  //
  // The score is deferred: up to iBatch measured candidates wait in aPend
  // (copies of R as measured, with their thresholds) and are scored together,
  // their sums interleaved; those above their thresholds are then kept in
  // order. Why nobody can tell:
  // - Between two flushes nothing reads a score, iCount or a record in use.
  //   R stays at Vuma[iCount] and evolves as it would have: a kept
  //   candidate's successor starts as its copy, a rejected one's as itself,
  //   the same fields either way. Only R's score differs, which would be the
  //   last candidate's; the flush puts it back unless the walk has written
  //   R's score since (bScoreInherited).
  // - The flush writes the kept records and R where the keeps would have put
  //   them; the storage behind R is written by nothing else, as before.
  // - A candidate waits only while keeping it and every waiting one needs no
  //   growth. One that might grow the set is scored and kept at once after a
  //   flush, so each ReAlloc (and its failure) comes at the same candidate
  //   with the same records.
  // - The search's classes are all known, so scoring writes no message; the
  //   vectors are loaded as each candidate is measured, so that a missing one
  //   fails at the first, as before.
  // - The batch is flushed before each return.
  const std::size_t iBatch =
      static_cast<std::size_t>(std::clamp<int16_t>(opt.iScoreBatch, 1, kScoreBatchMax));
  std::array<VUMA, kScoreBatchMax> aPend;
  std::array<float, kScoreBatchMax> afPendThr{};
  std::array<DotProdItem, kScoreBatchMax> aItems{};
  std::size_t nPend = 0;
  bool bScoreInherited = false;
  auto Flush = [&]() {
    if (nPend == 0) return;
    for (std::size_t j = 0; j < nPend; ++j) aItems[j] = {&aPend[j], 0};
    ctx.discriminant.DotProd(std::span<const DotProdItem>(aItems.data(), nPend));
    if (bScoreInherited) R().fMeasure[kMeasureScore] = aPend[nPend - 1].fMeasure[kMeasureScore];
    std::array<bool, kScoreBatchMax> abKeep{};
    std::size_t nKeep = 0;
    for (std::size_t j = 0; j < nPend; ++j) {
      abKeep[j] = aPend[j].fMeasure[kMeasureScore] > afPendThr[j];
      nKeep += abKeep[j];
    }
    // R moves once, straight to where the keeps leave it (a record behind
    // it, so one nothing else writes), and stays put when none is kept.
    if (nKeep > 0) Vuma[static_cast<std::size_t>(iCount) + nKeep] = std::move(R());
    for (std::size_t j = 0; j < nPend; ++j) {
      if (!abKeep[j]) continue;
      Vuma[static_cast<std::size_t>(iCount)] = std::move(aPend[j]);
      iCount++;
    }
    nPend = 0;
    bScoreInherited = false;
  };
  auto MeasureAndKeep = [&](float fScoreThr) {
    if (R().Measure(ctx) != 0) return;
    R().DetermineType(ctx.locus, KIND_CDS, ctx.out);
    if (iBatch > 1) {
      ctx.discriminant.Load();
      if (iCount + static_cast<int32_t>(nPend) + 1 >= iSize) Flush();
      if (iCount + 1 < iSize) {
        aPend[nPend] = R();
        afPendThr[nPend] = fScoreThr;
        ++nPend;
        bScoreInherited = true;
        if (nPend == iBatch) Flush();
        return;
      }
    }
    bScoreInherited = false;
    if (ctx.discriminant.DotProd(R(), 0) > fScoreThr) Keep();
  };

  // lTo bounds the stop scans as well, so the caller's start bounds narrow
  // the site walks alone.
  if (!opt.bInternalOnly && !opt.bTerminalOnly) {
    ctx.hashAtg.First(opt.starts.SitesFrom(lFrom, 1), opt.starts.SitesTo(lTo, 1));
    for (int32_t a = ctx.hashAtg.Next(); a != 0; a = ctx.hashAtg.Next()) {
      R().chStrand = chStrand;
      R().fMeasure[kMeasureStartSignal] = AtgScore(ctx, a);
      if (R().fMeasure[kMeasureStartSignal] < thr.pfFirstThr[kThrStartSignal]) {
        // A weak start codon right behind a strong acceptor is taken anyway;
        // the acceptor's score is stored nowhere, so it is tested unrounded.
        int32_t c = ctx.hashAg.First(Pos16(a - kRescueWindow), Pos16(a));
        if (c == 0) continue;
        if (!(ctx.sigAcceptor.Score(pchSeq, c) > thr.pfInternalThr[kThrStartSignal])) continue;
        R().fMeasure[kMeasureStartSignal] = kRescuedStartScore;
      }
      ForwardStops(ctx, a, lTo, sfSearch);
      const int32_t e = sfSearch.al[0];
      ctx.hashGt.First(Pos16(a), Pos16(e));
      for (int32_t c = ctx.hashGt.Next(); c != 0; c = ctx.hashGt.Next()) {
        // A GT within the start codon's own neighbourhood (atgt..., or any
        // donor too close for a first exon) is passed over, not taken as the
        // end of the walk: donors further on still close first exons.
        if (c - a < kFirstMinSpan) continue;
        R().chClass = 'f';
        R().fMeasure[kMeasureDonorSignal] = DonorScore(ctx, c);
        if (R().fMeasure[kMeasureDonorSignal] < thr.pfFirstThr[kThrDonorSignal]) continue;
        R().lStart = a + 1;
        R().lEnd = c;
        R().iStartPhase = 0;
        R().iEndPhase = static_cast<int16_t>((R().lEnd - R().lStart + 1) % 3);
        R().fMeasure[kMeasureScore] = 0.0f;
        bScoreInherited = false;
        MeasureAndKeep(thr.pfFirstThr[kThrScore]);
      }
    }
  }
  if (opt.bFirstOnly) {
    Flush();
    return;
  }

  ctx.hashAg.First(opt.starts.SitesFrom(lFrom, 3), opt.starts.SitesTo(lTo, 3));
  for (int32_t a = ctx.hashAg.Next(); a != 0; a = ctx.hashAg.Next()) {
    R().chStrand = chStrand;
    R().fMeasure[kMeasureStartSignal] = AcceptorScore(ctx, a);
    if (R().fMeasure[kMeasureStartSignal] < thr.pfInternalThr[kThrStartSignal]) continue;
    const int32_t d = ForwardStops(ctx, a + 2, lTo, sfSearch);
    if (d < a + kOpenFrameMin) continue;

    const bool bTerminalAcceptor =
        R().fMeasure[kMeasureStartSignal] >= thr.pfTerminalThr[kThrStartSignal];
    if (!opt.bInternalOnly && bTerminalAcceptor) {
      for (int16_t k = 0; k < 3; k++) {
        const int32_t x = sfSearch.al[static_cast<std::size_t>(k)];
        // A frame that meets no stop codon before lTo has no terminal exon:
        // the exon must end in its stop codon, which would lie past the range.
        if (x >= lTo) continue;
        if (x - a - 2 < kTerminalCodingMin) continue;
        R().lStart = a + 3;
        R().lEnd = x + 3;
        R().chClass = 't';
        R().iStartPhase = static_cast<int16_t>((3 - k) % 3);
        R().iEndPhase = static_cast<int16_t>((R().lEnd - R().lStart + 1 - k) % 3);
        MeasureAndKeep(thr.pfTerminalThr[kThrScore]);
      }
    }
    if (opt.bTerminalOnly) continue;

    ctx.hashGt.First(Pos16(a + kOpenFrameMin), Pos16(d));
    for (int32_t c = ctx.hashGt.Next(); c != 0; c = ctx.hashGt.Next()) {
      R().lStart = a + 3;
      R().lEnd = c;
      R().fMeasure[kMeasureDonorSignal] = DonorScore(ctx, c);
      if (R().fMeasure[kMeasureDonorSignal] < thr.pfInternalThr[kThrDonorSignal]) continue;
      for (int16_t k = 0; k < 3; k++) {
        // The exon's own frame must stay open up to the donor.
        if (sfSearch.al[static_cast<std::size_t>(k)] < c) continue;
        R().chClass = 'i';
        R().iStartPhase = static_cast<int16_t>((3 - k) % 3);
        R().iEndPhase = static_cast<int16_t>((R().lEnd - R().lStart + 1 - k) % 3);
        MeasureAndKeep(thr.pfInternalThr[kThrScore]);
      }
    }
  }
  Flush();
}

int16_t VUMASEG::Group(int16_t iMode) {
  int16_t g = 0;
  char chCurrent = 'f';
  int32_t i = 0;
  auto V = [this](int32_t k) -> VUMA& { return Vuma[static_cast<std::size_t>(k)]; };
  while (i < iCount) {
    if (iMode == kGroupClasses && V(i).chClass != chCurrent) chCurrent = V(i).chClass;
    V(i).iGroup = g;
    while (i < iCount - 1 && VUMA::Overlaps(V(i), V(i + 1), 70)) {
      i++;
      V(i).iGroup = g;
      // The record where the class changes stands alone; the next one opens
      // a new group whether or not it is a neighbour.
      if (iMode == kGroupClasses && V(i).chClass != chCurrent) {
        chCurrent = V(i).chClass;
        V(i).iGroup = static_cast<int16_t>(g + 1);
        g++;
        break;
      }
    }
    g++;
    i++;
  }
  return g;
}

void BuildKnownSet(VUMASEG& segKnown, ExonContext& ctx, int16_t bMeasure,
                   std::ostream& osStat) {
  const Locus& locus = ctx.locus;
  const MeasureCacheScope cache(ctx);
  const int16_t n = std::min<int16_t>(locus.aiKnownCount[KIND_CDS], kKnownMax);
  if (!segKnown.pErr) segKnown.pErr = &ctx.err;
  segKnown.Release();
  segKnown.iCount = n;
  segKnown.Alloc(n);
  for (int16_t i = 0; i < n; i++) {
    const KnownExon& k = locus.aKnown[KIND_CDS][static_cast<std::size_t>(i)];
    VUMA& r = segKnown.Vuma[static_cast<std::size_t>(i)];
    r.chClass = i == 0 ? 'F' : (i == n - 1 ? 'T' : 'I');
    r.chStrand = 'F';
    r.iType = kTypeExact;
    r.lStart = k.lStart;
    r.lEnd = k.lEnd;
    r.iStartPhase = k.iStartPhase;
    r.iEndPhase = k.iEndPhase;
    r.Measure(ctx);
    ctx.discriminant.DotProd(r, 0);
    if (bMeasure) r.WriteMeasures(locus.szName.View(), osStat);
  }
}
