// The fifteen measures of a candidate and the rejection tests of its class.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>

#include "common/basics.h"
#include "exon/class_tests.h"
#include "exon/exon_context.h"
#include "exon/measure_cache.h"
#include "exon/model_codes.h"
#include "exon/vuma.h"

namespace {

constexpr int32_t kBlock = 54;  // bases of a composition block and of a share window
constexpr int iHexStep = 3;     // hexamers are counted in frame

struct PeakLimit {
  int16_t iPeak;
  int16_t iLimit;
};
constexpr PeakLimit kLengthFirst{91, 412};
constexpr PeakLimit kLengthInternal{142, 286};
constexpr PeakLimit kLengthTerminal{126, 642};
constexpr PeakLimit kFrameKnownFirst{90, 312};  // upstream open frame of class 'F'
constexpr PeakLimit kFrameOther{62, 300};       // every other upstream; all downstream

// Threshold entry i, or 0 when the vector is shorter (the reader refuses such
// vectors; this only keeps a hand-built one from being read past).
float Thr(const std::vector<float>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0f; }

// Positions derived from a record are 64-bit: annotated positions reach
// 2147483647, and a phase or a window added to one must not wrap.
int16_t To16(int64_t l) { return static_cast<int16_t>(std::clamp<int64_t>(l, -32768, 32767)); }

// The part of the window [lFrom, lFrom + n) that lies in the text; positions
// outside it are absent.
std::string_view Window(std::string_view svSeq, int64_t lFrom, int64_t n) {
  int64_t lLo = std::max<int64_t>(lFrom, 0);
  int64_t lHi = std::min<int64_t>(lFrom + std::max<int64_t>(n, 0),
                                  static_cast<int64_t>(svSeq.size()));
  if (lLo >= lHi) return {};
  return svSeq.substr(static_cast<std::size_t>(lLo), static_cast<std::size_t>(lHi - lLo));
}

// The context's cache when it holds this text's values, else none.
MeasureCache* Cache(const ExonContext& ctx) {
  return ctx.pMeasureCache && ctx.pMeasureCache->Serves(ctx) ? ctx.pMeasureCache : nullptr;
}

// What a candidate's measures read: the context, and its cache when that
// serves the text. Nothing a measure does changes the answer, so it is
// asked once per candidate rather than at each window.
struct Source {
  ExonContext& ctx;
  MeasureCache* pCache;
};

// Hexamer measure of a window, in frame; a window starting before the text
// starts at its first in-frame position inside it.
float Hexamer(const Source& src, int64_t lFrom, int64_t n) {
  const ExonContext& ctx = src.ctx;
  if (lFrom < 0) {
    int64_t lSkip = ((-lFrom + iHexStep - 1) / iHexStep) * iHexStep;
    lFrom += lSkip;
    n -= lSkip;
  }
  std::string_view sv = Window(ctx.pchSeq, lFrom, n);
  const int32_t lSize = static_cast<int32_t>(sv.size());
  if (src.pCache && lSize >= 6)
    return static_cast<float>(src.pCache->Hexamer(
        ctx.hexamer, static_cast<int32_t>(sv.data() - ctx.pchSeq.data()), lSize));
  return static_cast<float>(HexamerMeasure(ctx.hexamer, lSize, sv, iHexStep));
}

// The run-length and Fourier measures of the 54-base window at lFrom, as
// stored. A window wholly outside the text holds no composition: 0. A window
// that is not empty starts before the end of the text, so a start >= 0 fits
// a text index. Every window is read for both measures, so both are fetched
// together: with the pass's cache, from one entry computed at once.
WindowComposition Composition(const Source& src, int64_t lFrom) {
  ExonContext& ctx = src.ctx;
  std::string_view sv = Window(ctx.pchSeq, lFrom, kBlock);
  if (sv.empty()) return {0.0f, 0.0f};
  if (MeasureCache* pCache = src.pCache; pCache && lFrom >= 0) {
    // The window starts at lFrom, so its words are cut from the text's.
    return pCache->Composition(static_cast<int32_t>(lFrom), [&] {
      return ctx.composition.Measures(sv, pCache->Bases().Block(static_cast<std::size_t>(lFrom), sv.size()));
    });
  }
  return {static_cast<float>(ctx.composition.RunLength(sv)),
          static_cast<float>(ctx.composition.Fourier(sv))};
}

// Composition() of the windows at lA and lB. The shares ask for two
// windows at once, and usually both are new: then their sums run side by
// side, in about the time of one.
std::array<WindowComposition, 2> CompositionPair(const Source& src, int64_t lA, int64_t lB) {
  ExonContext& ctx = src.ctx;
  MeasureCache* pCache = src.pCache;
  auto Lacks = [&](int64_t l) { return l >= 0 && l < ctx.N() && pCache->LacksComposition(static_cast<int32_t>(l)); };
  if (pCache && Lacks(lA) && Lacks(lB)) {
    // Both start in the text, so their words are cut from the text's.
    const std::array<std::string_view, 2> asv = {Window(ctx.pchSeq, lA, kBlock), Window(ctx.pchSeq, lB, kBlock)};
    const TextBases& tb = pCache->Bases();
    const std::array<CompositionValues, 2> acv = ctx.composition.MeasuresPair(
        asv, {tb.Block(static_cast<std::size_t>(lA), asv[0].size()),
              tb.Block(static_cast<std::size_t>(lB), asv[1].size())});
    return {pCache->Composition(static_cast<int32_t>(lA), [&] { return acv[0]; }),
            pCache->Composition(static_cast<int32_t>(lB), [&] { return acv[1]; })};
  }
  return {Composition(src, lA), Composition(src, lB)};
}

// A stop scan from a start outside the text reads the same bases (none
// forward from past the end, none backward from before the start, the whole
// text otherwise) and files them by their frame, s mod 3, alone. So a start
// far outside moves by whole codons to within a band that no text reaches
// and in which the scanner's own index arithmetic cannot wrap.
int32_t FitStopStart(int64_t s) {
  constexpr int64_t kBand = int64_t{1} << 30;
  if (s > kBand) s -= (s - kBand + 2) / 3 * 3;
  if (s < -kBand) s += (-kBand - s + 2) / 3 * 3;
  return static_cast<int32_t>(s);
}

// The frame of s from FindStops over the whole text (entry 0 forward, 3
// backward), stored in that entry of ctx.sfMeasure: the measures read no
// other frame, so no other is looked up or stored.
int32_t MeasureStop(const Source& src, int64_t s64, char chDir) {
  ExonContext& ctx = src.ctx;
  const int32_t s = FitStopStart(s64);
  const bool bForward = chDir == 'F';
  int32_t& lEntry = ctx.sfMeasure.al[bForward ? 0 : 3];
  if (src.pCache) {
    lEntry = bForward ? src.pCache->StopAfter(s, ctx.N()) : src.pCache->StopBefore(s, 0);
  } else {
    StopFrames sf;
    FindStops(ctx.pchSeq, s, 0, ctx.N(), sf, chDir);
    lEntry = sf.al[bForward ? 0 : 3];
  }
  return lEntry;
}

// Share of the exon's side from two stored floats; 0 when they sum to 0.
float Share(float fExon, float fOther) {
  double dSum = static_cast<double>(fOther) + fExon;
  return dSum == 0.0 ? 0.0f : static_cast<float>(fExon / dSum);
}

// Shares E / (E + O) of the hexamer, run-length and Fourier measures (in
// that order) of the exon's 54 bases at lExon against the 54 bases at lOther.
std::array<float, 3> WindowShares(const Source& src, int64_t lExon, int64_t lOther) {
  const auto [wcExon, wcOther] = CompositionPair(src, lExon, lOther);
  return {Share(Hexamer(src, lExon, kBlock), Hexamer(src, lOther, kBlock)),
          Share(wcExon.fRunLength, wcOther.fRunLength), Share(wcExon.fFourier, wcOther.fFourier)};
}

// The shares at a start or an end, from the pass's cache when there is one.
template <typename F>
std::array<float, 3> Shares(const Source& src, MeasureCache::ShareSide side, int64_t lPos,
                            F&& fnCompute) {
  return src.pCache ? src.pCache->Shares(side, lPos, fnCompute) : fnCompute();
}

// Blocks [kFrom, kTo) of the body from c0 added to the sums of the blocks
// before them, one after the other.
BlockSums AddBlocks(const Source& src, int64_t c0, int16_t kFrom, int16_t kTo, BlockSums bs) {
  for (int16_t k = kFrom; k < kTo; ++k) {
    const WindowComposition wc = Composition(src, c0 + k * kBlock);
    bs.fRunSum = static_cast<float>(bs.fRunSum + static_cast<double>(wc.fRunLength));
    bs.fFourierSum = static_cast<float>(bs.fFourierSum + static_cast<double>(wc.fFourier));
  }
  return bs;
}

// The sums over the nb whole blocks from c0. Two sums, each in order of the
// blocks, so one pass serves both; with the pass's cache, a body that
// extends one measured before adds its new blocks alone.
BlockSums BodySums(const Source& src, int64_t c0, int16_t nb) {
  if (src.pCache)
    return src.pCache->BodySums(c0, nb, [&](int16_t k, BlockSums bs) {
      return AddBlocks(src, c0, k, static_cast<int16_t>(k + 1), bs);
    });
  return AddBlocks(src, c0, 0, nb, BlockSums{0.0f, 0.0f});
}

float LengthMeasure(int64_t x, PeakLimit pl) {
  return Clamp(static_cast<float>(1.0 - std::abs(x - pl.iPeak) /
                                            static_cast<double>(pl.iLimit - pl.iPeak)));
}

float FrameMeasure(int64_t x, PeakLimit pl) {
  return Clamp(
      static_cast<float>(1.0 - (x - pl.iPeak) / static_cast<double>(pl.iLimit - pl.iPeak)));
}

}  // namespace

int16_t VUMA::Measure(ExonContext& ctx) {
  const std::vector<float>& pfFirstThr = ctx.thr.pfFirstThr;
  const std::vector<float>& pfInternalThr = ctx.thr.pfInternalThr;
  const std::string_view svSeq = ctx.pchSeq;
  const int32_t N = ctx.N();
  const bool bFirst = chClass == 'f' || chClass == 'F';

  const int64_t s = (3 - iStartPhase) % 3;
  const int64_t c0 = int64_t{lStart} + s - 1;
  const int16_t L = To16(int64_t{lEnd} - lStart + 1 - s - 6);
  const int16_t nb = static_cast<int16_t>(L / kBlock);
  const int64_t w = int64_t{lEnd} - iEndPhase;

  // 1. Start signal: start codon of first exons, acceptor AG of the others.
  if (fMeasure[kMeasureStartSignal] == -1.0f) {
    const double dSignal = bFirst ? ctx.sigAtg.Score(svSeq, lStart - 1)
                                  : ctx.sigAcceptor.Score(svSeq, lStart - 3);
    fMeasure[kMeasureStartSignal] = static_cast<float>(dSignal);
    if (!PassesStartSignal(chClass, fMeasure[kMeasureStartSignal], ctx.thr)) return 1;
  }

  // 2. Donor signal at the g of the GT after the exon; none for terminal exons.
  if (chClass == 't' || chClass == 'T') {
    fMeasure[kMeasureDonorSignal] = 0.0f;
  } else if (fMeasure[kMeasureDonorSignal] == -1.0f) {
    fMeasure[kMeasureDonorSignal] = static_cast<float>(ctx.sigDonor.Score(svSeq, lEnd));
    if (!PassesDonor(chClass, fMeasure[kMeasureDonorSignal], ctx.thr)) return 2;
  }

  // 3. Hexamer of the body, from the first complete codon to 6 bases before lEnd.
  const Source src{ctx, Cache(ctx)};
  fMeasure[kMeasureHexamer] = Hexamer(src, c0, L);
  switch (chClass) {
    case 'f': case 'i': case 't': case 'F': case 'I': case 'T':
      if (fMeasure[kMeasureHexamer] == -1.0f)
        fMeasure[kMeasureHexamer] = HexamerDefault(chClass, ctx.thr);
      if (!PassesHexamer(chClass, fMeasure[kMeasureHexamer], ctx.thr)) return 3;
      break;
    default:
      ctx.err << "Unknown chClass\n";
      break;
  }

  // 4, 5. Body run-length and Fourier: means over the nb whole blocks from c0.
  if (nb > 0) {
    const BlockSums bs = BodySums(src, c0, nb);
    fMeasure[kMeasureRunLength] = bs.fRunSum / static_cast<float>(nb);
    fMeasure[kMeasureFourier] = bs.fFourierSum / static_cast<float>(nb);
  } else {
    fMeasure[kMeasureRunLength] = Thr(pfInternalThr, kMeasureRunLength);
    fMeasure[kMeasureFourier] = Thr(pfInternalThr, kMeasureFourier);
  }

  // 6. Start shares: the exon's first 54 bases from c0 against the 54 before.
  if (lStart - 1 >= kBlock && c0 - kBlock >= 1) {
    const std::array<float, 3> afShare =
        Shares(src, MeasureCache::kStart, c0, [&] { return WindowShares(src, c0, c0 - kBlock); });
    std::copy(afShare.begin(), afShare.end(), &fMeasure[kMeasureHexamerStart]);
  } else {
    for (std::size_t k = kMeasureHexamerStart; k <= kMeasureFourierStart; ++k)
      fMeasure[k] = Thr(pfInternalThr, k);
  }

  // 7. End shares: the exon's last 54 bases up to w against the 54 from w.
  if (int64_t{N} - lEnd + 1 >= kBlock && w + kBlock < N) {
    const std::array<float, 3> afShare =
        Shares(src, MeasureCache::kEnd, w, [&] { return WindowShares(src, w - kBlock, w); });
    std::copy(afShare.begin(), afShare.end(), &fMeasure[kMeasureHexamerEnd]);
  } else {
    for (std::size_t k = kMeasureHexamerEnd; k <= kMeasureFourierEnd; ++k)
      fMeasure[k] = Thr(pfInternalThr, k);
  }

  // 8. Length.
  const int64_t x = int64_t{lEnd} - lStart + 1;
  switch (chClass) {
    case 'f':
    case 'F': fMeasure[kMeasureLength] = LengthMeasure(x, kLengthFirst); break;
    case 'i':
    case 'I': fMeasure[kMeasureLength] = LengthMeasure(x, kLengthInternal); break;
    case 't':
    case 'T': fMeasure[kMeasureLength] = LengthMeasure(x, kLengthTerminal); break;
    default:
      ctx.err << "Vuma Class unknown\n";
      fMeasure[kMeasureLength] = 0.0f;
      break;
  }

  // 9. Upstream open frame: back from c0 to the nearest in-frame stop (0: none).
  const int32_t j = MeasureStop(src, c0, 'R');
  const int64_t dUp = c0 - j;
  if (!PassesUpstreamFrame(chClass, static_cast<float>(dUp), ctx.thr)) return 13;
  fMeasure[kMeasureUpstreamFrame] =
      FrameMeasure(dUp, chClass == 'F' ? kFrameKnownFirst : kFrameOther);

  // 10. Start-codon context: no strong start codon between the upstream stop
  // and this one, or a strong acceptor after the strongest such start codon.
  // The search may be walking hashAtg, so its walk is kept aside.
  if (bFirst) {
    ctx.hashAtg.Save();
    const int32_t A = CheckUpstreamAtg(ctx.hashAtg, ctx.sigAtg, svSeq,
                                       Thr(pfFirstThr, kThrStartSignal), To16(j), To16(lStart - 2));
    const bool bContext = A == 0 || CheckAcceptor(ctx.hashAg, ctx.sigAcceptor, svSeq,
                                                  Thr(pfInternalThr, kThrStartSignal), To16(A),
                                                  To16(lStart - 2));
    fMeasure[kMeasureStartContext] = bContext ? 1.0f : 0.0f;
    ctx.hashAtg.Restore();
  } else {
    fMeasure[kMeasureStartContext] = 0.0f;
  }

  // 11. Downstream stop in the frame of e0 (N when there is none).
  const int64_t e0 = int64_t{lEnd} - 1 - iStartPhase;
  fMeasure[kMeasureDownstreamStop] = FrameMeasure(MeasureStop(src, e0, 'F') - e0, kFrameOther);
  return 0;
}
