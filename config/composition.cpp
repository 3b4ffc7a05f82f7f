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

std::string_view CutBlock(std::string_view sv) { return sv.substr(0, kBlockMax); }

// Self-match counts: cnt[k] = #{i : k <= i < n, s[i] == s[i - k]}. For each
// distinct character of the block a bit mask of its positions (bit i = base
// i, three 64-bit words) gives its share as popcount(M & (M << k)). The counts
// are exact integers, so this equals the direct double loop bit for bit.
void SelfMatchCounts(std::string_view svBlock, std::array<int32_t, kBlockMax>& acnt) {
  const int n = static_cast<int>(svBlock.size());
  acnt.fill(0);
  if (n == 0) return;
  acnt[0] = n;
  const int cWords = (n + 63) / 64;

  // Masks of the distinct characters, in order of first appearance; a block
  // rarely holds more than five (a c g t n).
  std::array<int16_t, 256> aiSlot;
  aiSlot.fill(-1);
  std::array<std::array<uint64_t, kMaskWords>, kBlockMax> aMask;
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

  for (int c = 0; c < cSlots; ++c) {
    const auto& m = aMask[static_cast<std::size_t>(c)];
    for (int k = 1; k < n; ++k) {
      const int q = k >> 6, r = k & 63;
      int32_t lCnt = 0;
      for (int w = q; w < cWords; ++w) {
        // Word w of (m << k); bits at or past n are zero in m, so no bit of
        // the shifted mask can land inside the block from outside it.
        uint64_t s = m[static_cast<std::size_t>(w - q)] << r;
        if (r != 0 && w - q - 1 >= 0) s |= m[static_cast<std::size_t>(w - q - 1)] >> (64 - r);
        lCnt += std::popcount(m[static_cast<std::size_t>(w)] & s);
      }
      acnt[static_cast<std::size_t>(k)] += lCnt;
    }
  }
}

// Bit of a base in the run subsets: bit 0 a, bit 1 c, bit 2 g, bit 3 t.
constexpr std::array<uint8_t, 256> kRunBit = [] {
  std::array<uint8_t, 256> a{};
  a['a'] = 1;
  a['c'] = 2;
  a['g'] = 4;
  a['t'] = 8;
  return a;
}();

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
  std::array<uint8_t, kBlockMax> abBit;
  for (int j = 0; j < n; ++j)
    abBit[static_cast<std::size_t>(j)] =
        kRunBit[static_cast<unsigned char>(svBlock[static_cast<std::size_t>(j)])];
  // A character other than a, c, g, t has no bit, so it belongs to no subset
  // (x = 0) and ends a run like any non-member base would.
  for (int m = 1; m <= kRunSubsets; ++m) {
    const std::size_t iBin0 = static_cast<std::size_t>((m - 1) * kRunCap);
    auto fnCount = [&](int iLen) {
      adH[iBin0 + static_cast<std::size_t>(std::min(iLen, kRunCap) - 1)] += 1.0;
    };
    bool bPrev = (abBit[0] & m) != 0;
    int iLen = bPrev ? 1 : 0;
    for (int j = 1; j < n; ++j) {
      const bool bCur = (abBit[static_cast<std::size_t>(j)] & m) != 0;
      if (bCur && !bPrev)
        iLen = 1;
      else if (bCur && bPrev)
        ++iLen;
      else if (!bCur && bPrev)
        fnCount(iLen);
      bPrev = bCur;
    }
    if (bPrev) fnCount(iLen);
  }
  return adH;
}

CompositionModel::CompositionModel(ParamVector pvFourier, ParamVector pvRun)
    : pvFourier_(Padded(std::move(pvFourier), kPeriods)),
      pvRun_(Padded(std::move(pvRun), kRunBins)) {}

double CompositionModel::Fourier(std::string_view svBlock) {
  if (!pvFourier_) pvFourier_ = Padded(pCfg_->ReadParamVector("[Fourier]", kPeriods, *pErr_), kPeriods);
  const std::array<double, 8> adPhi = FourierFeatures(svBlock);
  double s = 0.0;
  for (int j = 0; j < kPeriods; ++j)
    s += adPhi[static_cast<std::size_t>(j)] * pvFourier_->adWeights[static_cast<std::size_t>(j)];
  return Normalise(*pvFourier_, s);
}

double CompositionModel::RunLength(std::string_view svBlock) {
  if (!pvRun_) pvRun_ = Padded(pCfg_->ReadParamVector("[Run]", kRunBins, *pErr_), kRunBins);
  const std::array<double, 84> adH = RunFeatures(svBlock);
  double s = 0.0;
  for (int i = 0; i < kRunBins; ++i)
    s += adH[static_cast<std::size_t>(i)] * pvRun_->adWeights[static_cast<std::size_t>(i)];
  return Normalise(*pvRun_, s);
}
