// The Fourier and run-length composition measures of a block of at most
// kBlockMax bases. Both measures are computed from exactly the features that
// FourierFeatures and RunFeatures hand to the trainer, so the two agree to
// the last bit.
#include "config/composition.h"

#include <bit>
#include <cmath>

#include "common/basics.h"

namespace {

constexpr int kPeriods = 8;  // p = 2 ... 9
constexpr int kRunSubsets = 14;
constexpr int kRunCap = 6;
constexpr int kRunBins = kRunSubsets * kRunCap;
constexpr int kMaskWords = (kBlockMax + 63) / 64;

// cos(k * 6.2831853 / p) for k < kBlockMax, p = j + 2. The constant is the
// trained one, written to seven decimals; a better two pi would move every
// feature. Immutable once built, so one copy serves every model.
using CosTable = std::array<std::array<double, kPeriods>, kBlockMax>;
const CosTable& Cosines() {
  static const CosTable s_cos = [] {
    // Read through a volatile so that the compiler cannot fold the table at
    // build time: folded cosines are rounded differently from the library's
    // in the last bit, and the features must not depend on the optimiser.
    volatile double dTwoPi = 6.2831853;
    const double dArg = dTwoPi;
    CosTable t{};
    for (int k = 0; k < kBlockMax; ++k)
      for (int j = 0; j < kPeriods; ++j)
        t[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = std::cos(k * dArg / (j + 2));
    return t;
  }();
  return s_cos;
}

// Bit count of a word. Without a popcount instruction in the target the
// library's falls back to an out-of-line call; the inline SWAR sum is faster.
inline int Popcount(uint64_t u) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return std::popcount(u);
#else
  u -= (u >> 1) & 0x5555555555555555ULL;
  u = (u & 0x3333333333333333ULL) + ((u >> 2) & 0x3333333333333333ULL);
  u = (u + (u >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<int>((u * 0x0101010101010101ULL) >> 56);
#endif
}

std::string_view CutBlock(std::string_view sv) { return sv.substr(0, kBlockMax); }

// Self-match counts: cnt[k] = #{i : k <= i < n, s[i] == s[i - k]}. For each
// distinct character of the block a bit mask of its positions (bit i = base
// i, three 64-bit words) marks its matches at shift k as M & (M << k). The
// masks of different characters are disjoint, so the matches of all of them
// are one OR and one popcount per word. The counts are exact integers, so
// this equals the direct double loop bit for bit.
void SelfMatchCounts(std::string_view svBlock, std::array<int32_t, kBlockMax>& acnt) {
  const int n = static_cast<int>(svBlock.size());
  acnt.fill(0);
  if (n == 0) return;
  acnt[0] = n;
  const int cWords = (n + 63) / 64;

  // Masks of the distinct characters, in order of first appearance; a block
  // rarely holds more than five (a c g t n).
  using Mask = std::array<uint64_t, kMaskWords>;
  std::array<int16_t, 256> aiSlot;
  aiSlot.fill(-1);
  std::array<Mask, kBlockMax> aMask;
  int cSlots = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char ch = static_cast<unsigned char>(svBlock[static_cast<std::size_t>(i)]);
    if (aiSlot[ch] < 0) {
      aiSlot[ch] = static_cast<int16_t>(cSlots);
      aMask[static_cast<std::size_t>(cSlots)].fill(0);
      ++cSlots;
    }
    aMask[static_cast<std::size_t>(aiSlot[ch])][static_cast<std::size_t>(i >> 6)] |=
        uint64_t{1} << (i & 63);
  }

  for (int k = 1; k < n; ++k) {
    const int q = k >> 6, r = k & 63;
    int32_t lCnt = 0;
    for (int w = q; w < cWords; ++w) {
      uint64_t uMatch = 0;
      for (int c = 0; c < cSlots; ++c) {
        const Mask& m = aMask[static_cast<std::size_t>(c)];
        // Word w of (m << k). Bits at or past n are zero in m, so nothing
        // from outside the block is shifted into it.
        uint64_t uShift = m[static_cast<std::size_t>(w - q)] << r;
        if (r != 0 && w > q) uShift |= m[static_cast<std::size_t>(w - q - 1)] >> (64 - r);
        uMatch |= m[static_cast<std::size_t>(w)] & uShift;
      }
      lCnt += Popcount(uMatch);
    }
    acnt[static_cast<std::size_t>(k)] = lCnt;
  }
}

// Base masks of the run subsets: slot 0 a, 1 c, 2 g, 3 t, and slot 4 for
// every other character, which therefore belongs to no subset (x = 0) and
// ends a run like any non-member base.
constexpr std::array<uint8_t, 256> kRunSlot = [] {
  std::array<uint8_t, 256> a{};
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = kBaseIndex[i] < 0 ? 4 : static_cast<uint8_t>(kBaseIndex[i]);
  return a;
}();

// Adds the maximal runs of set bits of the cWords-word mask uX (bit i =
// position i, nothing set at or past n) to acRun by length, capped at 6.
// S marks run starts (x[i] = 1, x[i - 1] = 0) and A_L the positions i with
// x[i ... i + L - 1] all set, so popcount(S & A_L) is the number of runs of
// length L or more: branch-free, a handful of word operations per length.
void CountRuns(const std::array<uint64_t, kMaskWords>& uX, int cWords,
               std::array<int32_t, kRunCap>& acRun) {
  std::array<uint64_t, kMaskWords> uStart{}, uAll{}, uNext{};
  for (int w = 0; w < cWords; ++w) {
    const std::size_t iw = static_cast<std::size_t>(w);
    const uint64_t uBelow = w > 0 ? uX[iw - 1] >> 63 : 0;
    uStart[iw] = uX[iw] & ~((uX[iw] << 1) | uBelow);
    uAll[iw] = uX[iw];
    uNext[iw] = uX[iw];
  }
  std::array<int32_t, kRunCap + 1> acAtLeast{};
  for (int l = 0; l < kRunCap; ++l) {
    if (l > 0) {
      // uNext: x[i + l] at bit i; uAll: x[i ... i + l] all set.
      for (int w = 0; w < cWords; ++w) {
        const std::size_t iw = static_cast<std::size_t>(w);
        const uint64_t uAbove = w + 1 < cWords ? uNext[iw + 1] << 63 : 0;
        uNext[iw] = (uNext[iw] >> 1) | uAbove;
        uAll[iw] &= uNext[iw];
      }
    }
    int32_t c = 0;
    for (int w = 0; w < cWords; ++w)
      c += Popcount(uStart[static_cast<std::size_t>(w)] & uAll[static_cast<std::size_t>(w)]);
    acAtLeast[static_cast<std::size_t>(l)] = c;
  }
  for (int l = 0; l < kRunCap; ++l)
    acRun[static_cast<std::size_t>(l)] +=
        acAtLeast[static_cast<std::size_t>(l)] - acAtLeast[static_cast<std::size_t>(l + 1)];
}

ParamVector Padded(ParamVector pv, std::size_t cWeights) {
  // Fewer weights than features: the missing ones weigh nothing.
  if (pv.adWeights.size() < cWeights) pv.adWeights.resize(cWeights, 0.0);
  return pv;
}

double Normalise(const ParamVector& pv, double s) {
  const float v = static_cast<float>((pv.fOffset + s) / pv.fScale);
  return Clamp(v);
}

}  // namespace

std::array<double, 8> FourierFeatures(std::string_view svBlock) {
  svBlock = CutBlock(svBlock);
  const int n = static_cast<int>(svBlock.size());
  std::array<int32_t, kBlockMax> acnt;
  SelfMatchCounts(svBlock, acnt);
  const CosTable& cosk = Cosines();
  // Each Phi_p is its own sum taken in order of k; running the eight side by
  // side keeps that order for every one of them.
  std::array<double, 8> adPhi{};
  for (int k = 0; k < n; ++k) {
    const double dCnt = acnt[static_cast<std::size_t>(k)];
    const auto& row = cosk[static_cast<std::size_t>(k)];
    for (int j = 0; j < kPeriods; ++j)
      adPhi[static_cast<std::size_t>(j)] += dCnt * row[static_cast<std::size_t>(j)];
  }
  return adPhi;
}

std::array<double, 84> RunFeatures(std::string_view svBlock) {
  svBlock = CutBlock(svBlock);
  const int n = static_cast<int>(svBlock.size());
  std::array<double, 84> adH{};
  if (n == 0) return adH;
  const int cWords = (n + 63) / 64;
  std::array<std::array<uint64_t, kMaskWords>, 5> aBase{};
  for (int j = 0; j < n; ++j)
    aBase[kRunSlot[static_cast<unsigned char>(svBlock[static_cast<std::size_t>(j)])]]
         [static_cast<std::size_t>(j >> 6)] |= uint64_t{1} << (j & 63);
  // Run counts are exact integers, so counting them as integers and
  // converting once gives the same doubles as adding 1.0 per run.
  for (int m = 1; m <= kRunSubsets; ++m) {
    std::array<uint64_t, kMaskWords> uX{};
    for (int b = 0; b < 4; ++b)
      if ((m >> b) & 1)
        for (int w = 0; w < cWords; ++w)
          uX[static_cast<std::size_t>(w)] |= aBase[static_cast<std::size_t>(b)][static_cast<std::size_t>(w)];
    std::array<int32_t, kRunCap> acRun{};
    CountRuns(uX, cWords, acRun);
    for (int l = 0; l < kRunCap; ++l)
      adH[static_cast<std::size_t>((m - 1) * kRunCap + l)] = acRun[static_cast<std::size_t>(l)];
  }
  return adH;
}

CompositionModel::CompositionModel(ParamVector pvFourier, ParamVector pvRun)
    : pvFourier_(Padded(std::move(pvFourier), kPeriods)),
      pvRun_(Padded(std::move(pvRun), kRunBins)) {}

void CompositionModel::LoadFourier() const {
  if (!pvFourier_) pvFourier_ = Padded(pCfg_->ReadParamVector("[Fourier]", kPeriods, *pErr_), kPeriods);
}

void CompositionModel::LoadRun() const {
  if (!pvRun_) pvRun_ = Padded(pCfg_->ReadParamVector("[Run]", kRunBins, *pErr_), kRunBins);
}

void CompositionModel::Load() const {
  LoadFourier();
  LoadRun();
}

double CompositionModel::Fourier(std::string_view svBlock) const {
  LoadFourier();
  const std::array<double, 8> adPhi = FourierFeatures(svBlock);
  double s = 0.0;
  for (int j = 0; j < kPeriods; ++j)
    s += adPhi[static_cast<std::size_t>(j)] * pvFourier_->adWeights[static_cast<std::size_t>(j)];
  return Normalise(*pvFourier_, s);
}

double CompositionModel::RunLength(std::string_view svBlock) const {
  LoadRun();
  const std::array<double, 84> adH = RunFeatures(svBlock);
  double s = 0.0;
  for (int i = 0; i < kRunBins; ++i)
    s += adH[static_cast<std::size_t>(i)] * pvRun_->adWeights[static_cast<std::size_t>(i)];
  return Normalise(*pvRun_, s);
}
