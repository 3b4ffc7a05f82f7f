// Composition values of one strand text by text index, kept while a search
// pass measures its candidates. Many candidates share their first complete
// codon and their end, so the same 54-base run-length and Fourier windows and
// the same in-frame hexamer stretches are measured over and over.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exon/exon_context.h"

// The run-length and Fourier measures of a 54-base window, as stored.
struct WindowComposition {
  float fRunLength;
  float fFourier;
};

// The running sums of a body's run-length and Fourier blocks.
struct BlockSums {
  float fRunSum;
  float fFourierSum;
};

class MeasureCache {
 public:
  // Whether the cache holds values of ctx's text and models. The first call
  // binds it to them; a text that moved or changed its size, or other models,
  // are then not served (the measures compute directly). A text changed in
  // place, such as by a reverse complement, is not seen: Clear() first.
  bool Serves(const ExonContext& ctx) {
    // Asked before every window a candidate reads: the common case inline.
    if (!pText_) Bind(ctx);
    return pText_ == &ctx.pchSeq && pchData_ == ctx.pchSeq.data() &&
           nText_ == ctx.pchSeq.size() && pHexamer_ == &ctx.hexamer &&
           pComposition_ == &ctx.composition;
  }
  void Clear();

  // The composition model's two measures of the window at text index lFrom
  // (0 <= lFrom < text size), as floats, the only way any reader uses them
  // (the same float as converting at each read), computed by fnCompute (both
  // measures at once: every window the measures read, they read for both)
  // at its first request.
  template <typename F>
  WindowComposition Composition(int32_t lFrom, F&& fnCompute) {
    if (lFrom < 0 || static_cast<std::size_t>(lFrom) >= nText_) return ToFloats(fnCompute());
    if (!pwc_) {
      pwc_ = std::make_unique_for_overwrite<WindowComposition[]>(nText_);
      awHave_.assign(nText_ / 64 + 1, 0);
    }
    const std::size_t i = static_cast<std::size_t>(lFrom);
    uint64_t& wHave = awHave_[i / 64];
    const uint64_t wBit = uint64_t{1} << (i % 64);
    if (!(wHave & wBit)) {
      pwc_[i] = ToFloats(fnCompute());
      wHave |= wBit;
    }
    return pwc_[i];
  }

  // Whether the window at lFrom is one the cache keeps and has not yet
  // computed: a caller with two such windows computes them as a pair and
  // hands each to Composition().
  bool LacksComposition(int32_t lFrom) const {
    if (lFrom < 0 || static_cast<std::size_t>(lFrom) >= nText_) return false;
    const std::size_t i = static_cast<std::size_t>(lFrom);
    return !pwc_ || !((awHave_[i / 64] >> (i % 64)) & 1);
  }

  // The three shares of the windows at a start (the 54 bases from c0
  // against the 54 before: side kStart, key c0) or at an end (the 54 bases
  // before w against the 54 from w: side kEnd, key w), by fnCompute at the
  // first request. The search measures one start against every end after
  // it, then the next start: a start's shares serve all its candidates, and
  // an end's come back with each start before it, so a table by position
  // modulo its size holds enough of them.
  enum ShareSide { kStart, kEnd };
  template <typename F>
  std::array<float, 3> Shares(ShareSide side, int64_t lPos, F&& fnCompute) {
    if (lPos < 0 || static_cast<std::size_t>(lPos) >= nText_) return fnCompute();
    std::vector<ShareSlot>& v = aaShare_[side];
    // A text shorter than the table needs a slot a position, no more: a
    // short record's window clears 16 bytes a base, not 64 kB.
    if (v.empty()) v.resize(std::min(kShareSlots, std::bit_ceil(nText_)));
    ShareSlot& slot = v[static_cast<std::size_t>(lPos) & (v.size() - 1)];
    if (slot.lPos != lPos) {
      slot.afShare = fnCompute();
      slot.lPos = static_cast<int32_t>(lPos);
    }
    return slot.afShare;
  }

  // The two running sums of the body's composition blocks from c0, as the
  // body measure adds them (each in order of the blocks): BlockSums after nb
  // blocks. fnNext(k, sums) adds block k to the sums of blocks 0 .. k-1. The
  // search measures one start against growing ends in three phases, whose
  // first complete codons differ by their position modulo 3: each phase's
  // sums grow from where its last candidate left them.
  template <typename F>
  BlockSums BodySums(int64_t c0, int16_t nb, F&& fnNext) {
    BodyPrefix& bp = aBody_[static_cast<std::size_t>((c0 % 3 + 3) % 3)];
    if (bp.lC0 != c0 || bp.vSums.empty()) {
      bp.lC0 = c0;
      bp.vSums.assign(1, BlockSums{0.0f, 0.0f});
    }
    for (int16_t k = static_cast<int16_t>(bp.vSums.size() - 1); k < nb; ++k)
      bp.vSums.push_back(fnNext(k, bp.vSums.back()));
    return bp.vSums[static_cast<std::size_t>(std::max<int16_t>(nb, 0))];
  }

  // The base words of the text, built at the first call, for the blocks
  // whose composition is computed.
  const TextBases& Bases() {
    if (!bases_) bases_.emplace(*pText_);
    return *bases_;
  }

  // HexamerMeasure(hexamer, n, text from lFrom, 3) for a window
  // [lFrom, lFrom + n) wholly in the text, from per-frame prefix sums of the
  // hexamer scores (exact integers, so the result is the same double).
  double Hexamer(const HexamerTable& hexamer, int32_t lFrom, int32_t n);

  // FindStops(text, s, lo, hi, sf, chDir): the same result and the same
  // three entries of sf (0-2 forward, 3-5 backward), from a table of the
  // text's stop codons built at the first call.
  int16_t Stops(int32_t s, int32_t lo, int32_t hi, char chDir, StopFrames& sf);
  // Entry 0 of Stops(s, lo, hi, 'F', sf) and entry 3 of Stops(s, lo, hi,
  // 'R', sf), the frame of s alone. The search measures each start against
  // many ends, in three phases whose first complete codons differ modulo 3:
  // the last answer before each phase's codon is kept.
  int32_t StopAfter(int32_t s, int32_t hi) { return Table().NextInFrame(s, hi); }
  int32_t StopBefore(int32_t s, int32_t lo);

 private:
  // Hexamer windows measured directly before the prefix sums are built: a
  // known set measures too few to repay them. On a short text the sums cost
  // less: they are built once the bases measured directly would pass its
  // length (a record of 300 bases: after a window or two, not 64).
  static constexpr int32_t kHexDirectMax = 64;

  void Bind(const ExonContext& ctx);
  void BuildHexamerSums(const HexamerTable& hexamer);

  const std::string* pText_ = nullptr;
  const char* pchData_ = nullptr;
  std::size_t nText_ = 0;
  const HexamerTable* pHexamer_ = nullptr;
  const CompositionModel* pComposition_ = nullptr;
  static WindowComposition ToFloats(const CompositionValues& cv) {
    return {static_cast<float>(cv.dRunLength), static_cast<float>(cv.dFourier)};
  }
  // The composition windows by text index, 8 bytes each, written only where
  // computed (a search computes about one position in five), and a bit per
  // position for those: the bits are all a new text clears.
  std::unique_ptr<WindowComposition[]> pwc_;
  std::vector<uint64_t> awHave_;
  std::optional<TextBases> bases_;
  // aHexSum_[t].lSum = sum of the scores of the whole, all-base hexamers at
  // p = t - 3, t - 6, ... >= 0; lCount counts them. Size text + 3. Side by
  // side, so that a window's two reads at each end share a cache line.
  struct HexSum {
    int32_t lSum = 0, lCount = 0;
  };
  std::vector<HexSum> aHexSum_;
  int32_t cHexDirect_ = 0;
  std::size_t nHexDirectBases_ = 0;
  // Shares() by side: of 897,000 end-share reads on a 2 Mb region, 4,096
  // slots compute 244,000 (1,024: 272,000; 16,384: 234,000).
  static constexpr std::size_t kShareSlots = 4096;
  struct ShareSlot {
    int32_t lPos = -1;  // none
    std::array<float, 3> afShare{};
  };
  std::array<std::vector<ShareSlot>, 2> aaShare_;
  // BodySums() by first complete codon modulo 3: vSums[k] holds the sums
  // of blocks 0 .. k-1 from lC0.
  struct BodyPrefix {
    int64_t lC0 = -1;
    std::vector<BlockSums> vSums;
  };
  std::array<BodyPrefix, 3> aBody_;
  // The stop codons of the text, found at the first scan.
  std::optional<StopTable> stops_;
  const StopTable& Table() {
    if (!stops_) stops_.emplace(*pText_);
    return *stops_;
  }
  // StopBefore()'s last answer by s modulo 3.
  struct StopBeforeMemo {
    bool bHave = false;
    int32_t s = 0, lo = 0, lStop = 0;
  };
  std::array<StopBeforeMemo, 3> aStopBefore_;
};

// Installs a fresh cache in ctx for the life of the scope and puts back the
// one it held before. A cache ctx holds already that serves it is kept
// instead: a caller that runs several passes over one unchanged text (the
// search, then more candidates of the same strand) shares one cache, and
// every window, hexamer stretch and stop table is computed once for all.
class MeasureCacheScope {
 public:
  explicit MeasureCacheScope(ExonContext& ctx) : ctx_(ctx), pPrev_(ctx.pMeasureCache) {
    if (!pPrev_ || !pPrev_->Serves(ctx_)) ctx_.pMeasureCache = &cache_;
  }
  ~MeasureCacheScope() { ctx_.pMeasureCache = pPrev_; }
  MeasureCacheScope(const MeasureCacheScope&) = delete;
  MeasureCacheScope& operator=(const MeasureCacheScope&) = delete;

 private:
  ExonContext& ctx_;
  MeasureCache* pPrev_;
  MeasureCache cache_;
};
