// The Fourier and run-length composition measures of a block of at most
// kBlockMax bases. Both measures are computed from exactly the features that
// FourierFeatures and RunFeatures hand to the trainer, so the two agree to
// the last bit.
#include "config/composition.h"

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Both counts below come down to one popcount per shift or run length. A
// target without a popcount instruction makes the library's an out-of-line
// call, so on x86-64 the hot loops are built twice, with the instruction and
// without it, and the loader picks the one the machine has. Integers only:
// the clones give the same counts.
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__) && !defined(__clang__)
#define PELTARI_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define PELTARI_POPCOUNT_CLONES
#endif

inline int Popcount(uint64_t u) { return __builtin_popcountll(u); }

// Bits 0 ... c - 1 (1 <= c <= 64).
inline uint64_t LowBits(int c) { return c >= 64 ? ~uint64_t{0} : (uint64_t{1} << c) - 1; }

std::string_view CutBlock(std::string_view sv) { return sv.substr(0, kBlockMax); }

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

// Bit j of the result: bit 0 of byte j of u (the other bits of u clear).
// The products of the eight bits land on distinct bits, so nothing carries.
inline uint64_t GatherBytes(uint64_t u) { return (u * 0x0102040810204080ULL) >> 56; }

// 0x80 in every byte of u that is zero, 0 in the others: exact, unlike the
// shorter test that marks some bytes above a zero one.
inline uint64_t ZeroBytes(uint64_t u) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  return ~(((u & kLow7) + kLow7) | u | kLow7);
}

// The base words of a block, kept in registers while they are built (an
// array filled bit by bit stalls on its own stores), eight characters at a
// time (byte j = character j): in ASCII, bit 1 xor
// bit 2 of a c g t is 0 1 0 1 and bit 2 is 0 0 1 1, the two bits of their
// codes; any other character is cleared by uBase.
BlockBases MakeBaseWords(std::string_view svBlock) {
  BlockBases bw;
  for (std::size_t i = 0; i < svBlock.size(); i += 8) {
    uint64_t u = 0;  // bytes past the block are 0: no base
    if (i + 8 <= svBlock.size())
      std::memcpy(&u, svBlock.data() + i, 8);  // one load
    else
      for (std::size_t j = i; j < svBlock.size(); ++j)
        u |= uint64_t{static_cast<unsigned char>(svBlock[j])} << (8 * (j - i));
    if constexpr (std::endian::native == std::endian::big)
      if (i + 8 <= svBlock.size()) u = __builtin_bswap64(u);
    const uint64_t uBit1 = (u >> 1) & kEveryByte, uBit2 = (u >> 2) & kEveryByte;
    const uint64_t uBase = ZeroBytes(u ^ (kEveryByte * 'a')) | ZeroBytes(u ^ (kEveryByte * 'c')) |
                           ZeroBytes(u ^ (kEveryByte * 'g')) | ZeroBytes(u ^ (kEveryByte * 't'));
    bw.u0 |= GatherBytes(uBit1 ^ uBit2) << i;
    bw.u1 |= GatherBytes(uBit2) << i;
    bw.uBase |= GatherBytes(uBase >> 7) << i;
  }
  bw.u0 &= bw.uBase;
  bw.u1 &= bw.uBase;
  return bw;
}

// The base words of a block of up to 64 bases; longer blocks take the
// general paths, which do not read them.
BlockBases WordsOf(std::string_view svBlock) {
  return svBlock.size() <= 64 ? MakeBaseWords(svBlock) : BlockBases{};
}

// Bit planes of a block's characters: every distinct character gets a slot
// number in order of first appearance, and plane b holds bit b of the slot
// of each position (bit i = base i). Two positions hold the same character
// exactly when their slots agree in every plane; a block of a c g t needs
// two planes, one with n three.
constexpr int kPlaneMax = 8;  // slots < kBlockMax <= 256
using Mask = std::array<uint64_t, kMaskWords>;
struct SlotPlanes {
  std::array<Mask, kPlaneMax> aPlane{};
  int cPlanes = 0;
};

SlotPlanes MakeSlotPlanes(std::string_view svBlock) {
  SlotPlanes sp;
  std::array<int16_t, 256> aiSlot;
  aiSlot.fill(-1);
  int cSlots = 0;
  for (std::size_t i = 0; i < svBlock.size(); ++i) {
    int16_t& iSlot = aiSlot[static_cast<unsigned char>(svBlock[i])];
    if (iSlot < 0) iSlot = static_cast<int16_t>(cSlots++);
    for (unsigned u = static_cast<unsigned>(iSlot); u != 0; u &= u - 1)
      sp.aPlane[static_cast<std::size_t>(std::countr_zero(u))][i >> 6] |= uint64_t{1} << (i & 63);
  }
  sp.cPlanes = std::bit_width(static_cast<unsigned>(cSlots - 1));
  return sp;
}

// Self-match counts: cnt[k] = #{i : k <= i < n, s[i] == s[i - k]}. At shift
// k the positions whose slot differs from the one k before are the OR over
// the planes of P ^ (P << k); the rest of bits k ... n - 1 match. Exact
// integers, so this equals the direct double loop bit for bit; one word for
// the 54-base blocks of the measures, a word loop for longer ones.
#if defined(__x86_64__) && defined(__GNUC__)
#define PELTARI_WIDE_POPCOUNT 1
// The wide functions: compiled for AVX-512 VPOPCNTDQ (with the byte
// permute of VBMI) and called only where the machine has all of it. GCC 12 warns of the intrinsics' own undefined start
// values (its bug 105593); nothing here reads an unset value.
#define PELTARI_WIDE_TARGET "avx512f,avx512vl,avx512bw,avx512dq,avx512vbmi,avx512vpopcntdq"
#if defined(__clang__)
#define PELTARI_WIDE_BEGIN _Pragma("GCC diagnostic push")
#else
#define PELTARI_WIDE_BEGIN                                   \
  _Pragma("GCC diagnostic push")                             \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"") \
          _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#endif
#define PELTARI_WIDE_END _Pragma("GCC diagnostic pop")

// The shifts of a block of a c g t, eight at a time, where the machine
// counts the bits of eight words at once: integers, so the counts are those
// of the loop below. Entries up to k + 7 < 64 + 7 are written; the array
// holds kBlockMax, and entries n and on are never read. As doubles for the
// Fourier sums (exact: at most 64), so that their loop converts nothing.
PELTARI_WIDE_BEGIN
template <typename T>
__attribute__((target(PELTARI_WIDE_TARGET)))
void WideShiftCounts(const BlockBases& bw, int n, std::array<T, kBlockMax>& acnt) {
  static_assert(kBlockMax >= 64 + 8);
  const __m512i v0 = _mm512_set1_epi64(static_cast<long long>(bw.u0));
  const __m512i v1 = _mm512_set1_epi64(static_cast<long long>(bw.u1));
  const __m512i vBlock = _mm512_set1_epi64(static_cast<long long>(LowBits(n)));
  const __m512i vOnes = _mm512_set1_epi64(-1);
  __m512i vk = _mm512_setr_epi64(1, 2, 3, 4, 5, 6, 7, 8);
  for (int k = 1; k < n; k += 8) {
    const __m512i vDiff = _mm512_or_si512(_mm512_xor_si512(v0, _mm512_sllv_epi64(v0, vk)),
                                          _mm512_xor_si512(v1, _mm512_sllv_epi64(v1, vk)));
    const __m512i vSame = _mm512_andnot_si512(vDiff, _mm512_and_si512(vBlock, _mm512_sllv_epi64(vOnes, vk)));
    const __m512i vCount = _mm512_popcnt_epi64(vSame);
    if constexpr (std::is_same_v<T, double>)
      _mm512_storeu_pd(&acnt[static_cast<std::size_t>(k)], _mm512_cvtepi64_pd(vCount));
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&acnt[static_cast<std::size_t>(k)]),
                          _mm512_cvtepi64_epi32(vCount));
    vk = _mm512_add_epi64(vk, _mm512_set1_epi64(8));
  }
}
PELTARI_WIDE_END

bool HasWidePopcount() {
  static const bool s_b = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                          __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vpopcntdq");
  return s_b;
}
#else
bool HasWidePopcount() { return false; }
#endif

// bWide: the wide counts where the block allows them (only where the
// machine has them); otherwise the word loops every machine runs.
PELTARI_POPCOUNT_CLONES
void SelfMatchCounts(std::string_view svBlock, const BlockBases& bw,
                     std::array<int32_t, kBlockMax>& acnt, bool bWide) {
  // Entries n and on are never read, so they are left as they are.
  const int n = static_cast<int>(svBlock.size());
  if (n == 0) return;
  acnt[0] = n;
  if (n <= 64) {
    // A block of a c g t only: the base codes are injective slots already.
    const uint64_t uBlock = LowBits(n);
    if (bw.uBase == uBlock) {
#ifdef PELTARI_WIDE_POPCOUNT
      if (bWide) {
        WideShiftCounts(bw, n, acnt);
        return;
      }
#endif
      for (int k = 1; k < n; ++k) {
        const uint64_t uDiff = (bw.u0 ^ (bw.u0 << k)) | (bw.u1 ^ (bw.u1 << k));
        acnt[static_cast<std::size_t>(k)] = Popcount(~uDiff & uBlock & (~uint64_t{0} << k));
      }
      return;
    }
  }
  const SlotPlanes sp = MakeSlotPlanes(svBlock);
  const int cPlanes = sp.cPlanes;
  if (n <= 64) {
    const uint64_t uBlock = LowBits(n);
    for (int k = 1; k < n; ++k) {
      uint64_t uDiff = 0;
      for (int b = 0; b < cPlanes; ++b) {
        const uint64_t u = sp.aPlane[static_cast<std::size_t>(b)][0];
        uDiff |= u ^ (u << k);
      }
      acnt[static_cast<std::size_t>(k)] = Popcount(~uDiff & uBlock & (~uint64_t{0} << k));
    }
    return;
  }
  const int cWords = (n + 63) / 64;
  for (int k = 1; k < n; ++k) {
    const int q = k >> 6, r = k & 63;
    int32_t lCnt = 0;
    for (int w = q; w < cWords; ++w) {
      uint64_t uDiff = 0;
      for (int b = 0; b < cPlanes; ++b) {
        const Mask& m = sp.aPlane[static_cast<std::size_t>(b)];
        // Word w of (m << k); bits at or past n are zero in m.
        uint64_t uShift = m[static_cast<std::size_t>(w - q)] << r;
        if (r != 0 && w > q) uShift |= m[static_cast<std::size_t>(w - q - 1)] >> (64 - r);
        uDiff |= m[static_cast<std::size_t>(w)] ^ uShift;
      }
      // Positions k ... n - 1 that lie in word w.
      uint64_t uValid = w == cWords - 1 ? LowBits(n - 64 * w) : ~uint64_t{0};
      if (w == q) uValid &= ~uint64_t{0} << r;
      lCnt += Popcount(~uDiff & uValid);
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
// One word, the 54-base blocks of the measures: no carries between words.
inline void CountRunsWord(uint64_t uX, int32_t* plRun) {
  const uint64_t uStart = uX & ~(uX << 1);
  uint64_t uAll = uX;
  int32_t lAtLeast = Popcount(uStart);
  for (int l = 1; l < kRunCap; ++l) {
    uAll &= uX >> l;
    const int32_t lLonger = Popcount(uStart & uAll);
    plRun[l - 1] = lAtLeast - lLonger;
    lAtLeast = lLonger;
  }
  plRun[kRunCap - 1] = lAtLeast;
}

inline void CountRuns(const Mask& uX, int cWords, int32_t* plRun) {
  Mask uStart{}, uAll{}, uNext{};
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
    plRun[l] = acAtLeast[static_cast<std::size_t>(l)] - acAtLeast[static_cast<std::size_t>(l + 1)];
}

#ifdef PELTARI_WIDE_POPCOUNT
// The run bins as bytes in bin order (84 ... 127 zero). Lane m of two
// vectors of eight holds subset m (lanes 0 and 15, the empty and the whole
// set, are counted and dropped): the three bits of a c g say which lanes
// of the first vector take each base, and the second is the first with t.
// For each lane the counts of runs of at least L = 1 ... 6 (at most 32 in
// a word) are packed a byte each, so that one subtraction of the word
// shifted a byte gives the six bins (no byte borrows: the counts fall with
// L), and one byte permute puts them in bin order. The same integers as
// CountRunsWord, built in registers (a vector loaded from scalar stores
// waits for them) and read by the sums as they are.
constexpr std::array<uint8_t, 128> kBinBytes = [] {
  std::array<uint8_t, 128> a{};
  for (std::size_t b = 0; b < a.size(); ++b)
    // Byte L - 1 of lane m; byte 6 of lane 0 is always 0.
    a[b] = static_cast<uint8_t>(b < kRunBins ? 8 * (b / kRunCap + 1) + b % kRunCap : 6);
  return a;
}();

PELTARI_WIDE_BEGIN
// The six bins of each lane's subset vX, bytes 0 ... 5 of the lane.
__attribute__((target(PELTARI_WIDE_TARGET)))
inline __m512i WideSubsetBins(__m512i vX) {
  // Starts of runs that go on for at least l + 1 bases.
  __m512i vStart = _mm512_andnot_si512(_mm512_slli_epi64(vX, 1), vX);
  __m512i vAtLeast = _mm512_popcnt_epi64(vStart);
  vStart = _mm512_and_si512(vStart, _mm512_srli_epi64(vX, 1));
  vAtLeast = _mm512_or_si512(vAtLeast, _mm512_slli_epi64(_mm512_popcnt_epi64(vStart), 8));
  vStart = _mm512_and_si512(vStart, _mm512_srli_epi64(vX, 2));
  vAtLeast = _mm512_or_si512(vAtLeast, _mm512_slli_epi64(_mm512_popcnt_epi64(vStart), 16));
  vStart = _mm512_and_si512(vStart, _mm512_srli_epi64(vX, 3));
  vAtLeast = _mm512_or_si512(vAtLeast, _mm512_slli_epi64(_mm512_popcnt_epi64(vStart), 24));
  vStart = _mm512_and_si512(vStart, _mm512_srli_epi64(vX, 4));
  vAtLeast = _mm512_or_si512(vAtLeast, _mm512_slli_epi64(_mm512_popcnt_epi64(vStart), 32));
  vStart = _mm512_and_si512(vStart, _mm512_srli_epi64(vX, 5));
  vAtLeast = _mm512_or_si512(vAtLeast, _mm512_slli_epi64(_mm512_popcnt_epi64(vStart), 40));
  return _mm512_sub_epi64(vAtLeast, _mm512_srli_epi64(vAtLeast, 8));
}

__attribute__((target(PELTARI_WIDE_TARGET)))
void WideRunBins(const BlockBases& bw, std::array<uint8_t, 128>& abRun) {
  static_assert(kRunSubsets == 14 && kRunCap == 6);
  const uint64_t uA = bw.uBase & ~bw.u1 & ~bw.u0, uC = bw.uBase & ~bw.u1 & bw.u0;
  const uint64_t uG = bw.uBase & bw.u1 & ~bw.u0, uT = bw.uBase & bw.u1 & bw.u0;
  __m512i vLow = _mm512_maskz_set1_epi64(0xaa, static_cast<long long>(uA));
  vLow = _mm512_mask_or_epi64(vLow, 0xcc, vLow, _mm512_set1_epi64(static_cast<long long>(uC)));
  vLow = _mm512_mask_or_epi64(vLow, 0xf0, vLow, _mm512_set1_epi64(static_cast<long long>(uG)));
  const __m512i vBinsLow = WideSubsetBins(vLow);
  const __m512i vBinsHigh = WideSubsetBins(_mm512_or_si512(vLow, _mm512_set1_epi64(static_cast<long long>(uT))));
  _mm512_storeu_si512(&abRun[0], _mm512_permutex2var_epi8(vBinsLow, _mm512_loadu_si512(&kBinBytes[0]), vBinsHigh));
  _mm512_storeu_si512(&abRun[64], _mm512_permutex2var_epi8(vBinsLow, _mm512_loadu_si512(&kBinBytes[64]), vBinsHigh));
}

// The bins of WideRunBins widened to the integers of RunCounts.
__attribute__((target(PELTARI_WIDE_TARGET)))
void WideRunCounts(const BlockBases& bw, std::array<int32_t, kRunBins>& alH) {
  std::array<uint8_t, 128> abRun;
  WideRunBins(bw, abRun);
  for (std::size_t i = 0; i < kRunBins; i += 16) {
    const __mmask16 mLanes = static_cast<__mmask16>(kRunBins - i >= 16 ? 0xffff : (1u << (kRunBins - i)) - 1);
    _mm512_mask_storeu_epi32(&alH[i], mLanes,
                             _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&abRun[i]))));
  }
}
PELTARI_WIDE_END
#endif

// The run histogram of a block (at most kBlockMax bases) as integers.
PELTARI_POPCOUNT_CLONES
void RunCounts(std::string_view svBlock, const BlockBases& bw, std::array<int32_t, kRunBins>& alH,
               bool bWide) {
  // Every subset writes all six of its bins, so nothing is cleared first
  // (clearing small arrays costs as much as the counting of a word).
  const int n = static_cast<int>(svBlock.size());
  if (n == 0) {
    alH.fill(0);
    return;
  }
  if (n <= 64) {
#ifdef PELTARI_WIDE_POPCOUNT
    if (bWide) {
      WideRunCounts(bw, alH);
      return;
    }
#endif
    // Subset m + bit b is subset m with base b added: one OR per subset.
    const std::array<uint64_t, 4> auBase = {bw.uBase & ~bw.u1 & ~bw.u0, bw.uBase & ~bw.u1 & bw.u0,
                                            bw.uBase & bw.u1 & ~bw.u0, bw.uBase & bw.u1 & bw.u0};
    std::array<uint64_t, kRunSubsets + 1> auX{};
    for (std::size_t m = 1; m <= kRunSubsets; ++m)
      auX[m] = auX[m & (m - 1)] | auBase[static_cast<std::size_t>(std::countr_zero(m))];
    for (std::size_t m = 1; m <= kRunSubsets; ++m) CountRunsWord(auX[m], &alH[(m - 1) * kRunCap]);
    return;
  }
  const int cWords = (n + 63) / 64;
  std::array<Mask, 5> aBase{};
  for (int j = 0; j < n; ++j)
    aBase[kRunSlot[static_cast<unsigned char>(svBlock[static_cast<std::size_t>(j)])]]
         [static_cast<std::size_t>(j >> 6)] |= uint64_t{1} << (j & 63);
  for (int m = 1; m <= kRunSubsets; ++m) {
    Mask uX{};
    for (int b = 0; b < 4; ++b)
      if ((m >> b) & 1)
        for (int w = 0; w < cWords; ++w)
          uX[static_cast<std::size_t>(w)] |= aBase[static_cast<std::size_t>(b)][static_cast<std::size_t>(w)];
    CountRuns(uX, cWords, &alH[static_cast<std::size_t>((m - 1) * kRunCap)]);
  }
}

bool AllFinite(const std::vector<double>& ad) {
  return std::all_of(ad.begin(), ad.end(), [](double d) { return std::isfinite(d); });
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
  SelfMatchCounts(svBlock, WordsOf(svBlock), acnt, HasWidePopcount());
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
  // Run counts are exact integers, so counting them as integers and
  // converting once gives the same doubles as adding 1.0 per run.
  svBlock = CutBlock(svBlock);
  std::array<int32_t, kRunBins> alH;
  RunCounts(svBlock, WordsOf(svBlock), alH, HasWidePopcount());
  std::array<double, 84> adH;
  for (std::size_t i = 0; i < adH.size(); ++i) adH[i] = alH[i];
  return adH;
}

CompositionModel::CompositionModel(ParamVector pvFourier, ParamVector pvRun)
    : pvFourier_(Padded(std::move(pvFourier), kPeriods)),
      pvRun_(Padded(std::move(pvRun), kRunBins)),
      bRunFinite_(AllFinite(pvRun_->adWeights)) {}

void CompositionModel::LoadFourier() const {
  if (!pvFourier_) pvFourier_ = Padded(pCfg_->ReadParamVector("[Fourier]", kPeriods, *pErr_), kPeriods);
}

void CompositionModel::LoadRun() const {
  if (pvRun_) return;
  pvRun_ = Padded(pCfg_->ReadParamVector("[Run]", kRunBins, *pErr_), kRunBins);
  bRunFinite_ = AllFinite(pvRun_->adWeights);
}

void CompositionModel::Load() const {
  LoadFourier();
  LoadRun();
}

namespace {

// s = sum of Phi_p * w(p - 2) in order of p, from 0.
double FourierSum(const std::array<double, 8>& adPhi, const std::vector<double>& adW) {
  double s = 0.0;
  for (std::size_t j = 0; j < adPhi.size(); ++j) s += adPhi[j] * adW[j];
  return s;
}

// One term of the run sum. Every bin is added, in order, empty ones too:
// 0 times a non-finite weight is NaN.
inline double RunTerm(const std::array<int32_t, kRunBins>& alH, const std::vector<double>& adW,
                      std::size_t i) {
  return static_cast<double>(alH[i]) * adW[i];
}

#ifdef PELTARI_WIDE_POPCOUNT
// The integers of a block as the wide sums read them: the shift counts as
// doubles (entries 0 ... n - 1) and the run bins as bytes (WideRunBins;
// no bin of a block of at most kBlockMax bases exceeds 81). Blocks past 64
// bases, and shifts of blocks with other letters, are counted by the word
// loops and converted.
struct WideCounts {
  std::array<double, kBlockMax> adCnt;
  std::array<uint8_t, 128> abRun;
};
PELTARI_WIDE_BEGIN
__attribute__((target(PELTARI_WIDE_TARGET)))
void CountWide(std::string_view svBlock, const BlockBases& bw, WideCounts& wc) {
  const int n = static_cast<int>(svBlock.size());
  if (n == 0) {
    wc.abRun.fill(0);
    return;
  }
  wc.adCnt[0] = n;
  if (n <= 64 && bw.uBase == LowBits(n)) {
    WideShiftCounts(bw, n, wc.adCnt);
  } else {
    std::array<int32_t, kBlockMax> acnt;
    SelfMatchCounts(svBlock, bw, acnt, true);
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) wc.adCnt[k] = acnt[k];
  }
  if (n <= 64) {
    WideRunBins(bw, wc.abRun);
  } else {
    std::array<int32_t, kRunBins> alH;
    RunCounts(svBlock, bw, alH, true);
    wc.abRun.fill(0);
    for (std::size_t i = 0; i < kRunBins; ++i) wc.abRun[i] = static_cast<uint8_t>(alH[i]);
  }
}
PELTARI_WIDE_END

// The run sum and the eight Phi_p with AVX-512. With finite weights an
// empty bin adds +0 or -0, which changes no sum (it starts at +0, and
// +0 + -0 is +0), so the filled bins' terms are packed together first and
// the run chain adds only those, in bin order. The eight Phi_p are the
// eight lanes of one vector, each its own sum in order of k. Multiplications
// and additions of doubles as written, never fused (contraction is off).
struct WideSumsOut {
  double sRun;
  std::array<double, 8> adPhi;
};
#if defined(__clang__)
#define PELTARI_NO_CONTRACT
#else
#define PELTARI_NO_CONTRACT , optimize("fp-contract=off")
#endif
PELTARI_WIDE_BEGIN
// vPhi + count * cosines, one step of the eight Phi_p (a function, not a
// lambda: a lambda is not compiled for its enclosing function's target).
__attribute__((target(PELTARI_WIDE_TARGET) PELTARI_NO_CONTRACT))
inline __m512d AddPhi(__m512d vPhi, double dCnt, const double* pdCos) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  return _mm512_add_pd(vPhi, _mm512_mul_pd(_mm512_set1_pd(dCnt), _mm512_loadu_pd(pdCos)));
}

// The terms of the filled run bins, in bin order, at the front of adFilled;
// returns how many.
using FilledTerms = std::array<double, kBlockMax + 8>;  // 8 spare: a packed vector is stored whole
__attribute__((target(PELTARI_WIDE_TARGET) PELTARI_NO_CONTRACT))
std::size_t PackFilled(const WideCounts& wc, const std::vector<double>& adW, FilledTerms& adFilled) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  std::size_t cFilled = 0;
  // Bit i: bin i is filled.
  const __m512i vRunLow = _mm512_loadu_si512(&wc.abRun[0]), vRunHigh = _mm512_loadu_si512(&wc.abRun[64]);
  const std::array<uint64_t, 2> amFilled = {_mm512_test_epi8_mask(vRunLow, vRunLow),
                                            _mm512_test_epi8_mask(vRunHigh, vRunHigh)};
  for (std::size_t i = 0; i < kRunBins; i += 8) {
    const __mmask8 mLanes = static_cast<__mmask8>(kRunBins - i >= 8 ? 0xff : (1u << (kRunBins - i)) - 1);
    const __m512d vCount = _mm512_cvtepi32_pd(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&wc.abRun[i]))));
    const __m512d vTerm = _mm512_mul_pd(vCount, _mm512_maskz_loadu_pd(mLanes, &adW[i]));
    const __mmask8 mFilled = static_cast<__mmask8>(amFilled[i / 64] >> (i % 64)) & mLanes;
    _mm512_storeu_pd(&adFilled[cFilled], _mm512_maskz_compress_pd(mFilled, vTerm));
    cFilled += static_cast<std::size_t>(__builtin_popcount(mFilled));
  }
  return cFilled;
}

// The sums of C blocks (an[c] bases each) at once: each block's two chains
// stay in their own order, and one loop runs all 2C of them side by side,
// so that a pair takes about the time of one. Every chain runs to the
// longest one's length on zeros: a run term +0 changes no run sum, and a
// count 0 adds +0 or -0 to a Phi_p, which changes none either (no sum that
// starts at +0 is ever -0). So a block alone is the batch of one.
template <std::size_t C>
__attribute__((target(PELTARI_WIDE_TARGET) PELTARI_NO_CONTRACT))
std::array<WideSumsOut, C> WideSums(std::array<WideCounts, C>& awc, const std::array<std::size_t, C>& an,
                                    const std::vector<double>& adW, const CosTable& cosk) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  static_assert(kBlockMax >= kRunBins);
  std::array<FilledTerms, C> aadFilled;
  std::array<std::size_t, C> acFilled;
  std::size_t nChain = 0;  // at most kBlockMax
  for (std::size_t c = 0; c < C; ++c) {
    acFilled[c] = PackFilled(awc[c], adW, aadFilled[c]);
    nChain = std::max({nChain, acFilled[c], an[c]});
  }
  for (std::size_t c = 0; c < C; ++c) {
    std::fill(aadFilled[c].begin() + static_cast<std::ptrdiff_t>(acFilled[c]),
              aadFilled[c].begin() + static_cast<std::ptrdiff_t>(nChain), 0.0);
    std::fill(awc[c].adCnt.begin() + static_cast<std::ptrdiff_t>(an[c]),
              awc[c].adCnt.begin() + static_cast<std::ptrdiff_t>(nChain), 0.0);
  }
  std::array<double, C> asRun;
  __m512d avPhi[C];  // registers, not memory: std::array drops a vector type's attributes
  asRun.fill(0.0);
  for (__m512d& v : avPhi) v = _mm512_setzero_pd();
  for (std::size_t i = 0; i < nChain; ++i)
    for (std::size_t c = 0; c < C; ++c) {
      asRun[c] += aadFilled[c][i];
      avPhi[c] = AddPhi(avPhi[c], awc[c].adCnt[i], cosk[i].data());
    }
  std::array<WideSumsOut, C> aw;
  for (std::size_t c = 0; c < C; ++c) {
    aw[c].sRun = asRun[c];
    _mm512_storeu_pd(aw[c].adPhi.data(), avPhi[c]);
  }
  return aw;
}
PELTARI_WIDE_END
#endif

}  // namespace

bool HasWideCounts() { return HasWidePopcount(); }

CompositionCounts CountsOf(std::string_view svBlock, bool bWide) {
  svBlock = CutBlock(svBlock);
  const std::size_t n = svBlock.size();
  const BlockBases bw = WordsOf(svBlock);
  CompositionCounts cc;
  cc.acShift.resize(n);
#ifdef PELTARI_WIDE_POPCOUNT
  if (bWide && HasWidePopcount()) {
    // The arrays the sums of Measures read.
    WideCounts wc;
    CountWide(svBlock, bw, wc);
    for (std::size_t k = 0; k < n; ++k) cc.acShift[k] = static_cast<int32_t>(wc.adCnt[k]);
    for (std::size_t i = 0; i < kRunBins; ++i) cc.acRun[i] = wc.abRun[i];
    return cc;
  }
#endif
  std::array<int32_t, kBlockMax> acnt;
  SelfMatchCounts(svBlock, bw, acnt, bWide && HasWidePopcount());
  std::copy_n(acnt.begin(), n, cc.acShift.begin());
  RunCounts(svBlock, bw, cc.acRun, bWide && HasWidePopcount());
  return cc;
}

double CompositionModel::Fourier(std::string_view svBlock) const {
  LoadFourier();
  return Normalise(*pvFourier_, FourierSum(FourierFeatures(svBlock), pvFourier_->adWeights));
}

double CompositionModel::RunLength(std::string_view svBlock) const {
  LoadRun();
  svBlock = CutBlock(svBlock);
  std::array<int32_t, kRunBins> alH;
  RunCounts(svBlock, WordsOf(svBlock), alH, HasWidePopcount());
  double s = 0.0;
  for (std::size_t i = 0; i < alH.size(); ++i) s += RunTerm(alH, pvRun_->adWeights, i);
  return Normalise(*pvRun_, s);
}

CompositionValues CompositionModel::Measures(std::string_view svBlock) const {
  return Measures(svBlock, WordsOf(CutBlock(svBlock)));
}

CompositionValues CompositionModel::Measures(std::string_view svBlock, const BlockBases& bw) const {
  return MeasureBlocks<1>({svBlock}, {bw})[0];
}

std::array<CompositionValues, 2> CompositionModel::MeasuresPair(const std::array<std::string_view, 2>& asvBlock,
                                                                 const std::array<BlockBases, 2>& abb) const {
  return MeasureBlocks<2>(asvBlock, abb);
}

template <std::size_t C>
std::array<CompositionValues, C> CompositionModel::MeasureBlocks(std::array<std::string_view, C> asvBlock,
                                                                 const std::array<BlockBases, C>& abb) const {
  LoadRun();
  LoadFourier();
  std::array<std::size_t, C> an;
  for (std::size_t c = 0; c < C; ++c) {
    asvBlock[c] = CutBlock(asvBlock[c]);
    an[c] = asvBlock[c].size();
  }
  // The run sum and the eight Phi_p are separate chains of dependent
  // additions, each kept in its own order; one loop runs them side by side
  // so that neither waits out the other's latency.
  const CosTable& cosk = Cosines();
  const std::vector<double>& adW = pvRun_->adWeights;
  const bool bWide = HasWidePopcount();
  std::array<CompositionValues, C> acv;
#ifdef PELTARI_WIDE_POPCOUNT
  if (bRunFinite_ && bWide) {
    std::array<WideCounts, C> awc;
    for (std::size_t c = 0; c < C; ++c) CountWide(asvBlock[c], abb[c], awc[c]);
    const std::array<WideSumsOut, C> aw = WideSums<C>(awc, an, adW, cosk);
    for (std::size_t c = 0; c < C; ++c)
      acv[c] = {Normalise(*pvRun_, aw[c].sRun), Normalise(*pvFourier_, FourierSum(aw[c].adPhi, pvFourier_->adWeights))};
    return acv;
  }
#endif
  for (std::size_t c = 0; c < C; ++c) {
    const std::size_t n = an[c];
    std::array<int32_t, kBlockMax> acnt;
    SelfMatchCounts(asvBlock[c], abb[c], acnt, bWide);
    std::array<int32_t, kRunBins> alH;
    RunCounts(asvBlock[c], abb[c], alH, bWide);
    double sRun = 0.0;
    std::array<double, 8> adPhi{};
    for (std::size_t i = 0; i < std::max<std::size_t>(n, kRunBins); ++i) {
      if (i < kRunBins) sRun += RunTerm(alH, adW, i);
      if (i < n) {
        const double dCnt = acnt[i];
        for (std::size_t j = 0; j < kPeriods; ++j) adPhi[j] += dCnt * cosk[i][j];
      }
    }
    acv[c] = {Normalise(*pvRun_, sRun), Normalise(*pvFourier_, FourierSum(adPhi, pvFourier_->adWeights))};
  }
  return acv;
}

BlockBases BlockBasesOf(std::string_view svBlock) { return MakeBaseWords(svBlock.substr(0, 64)); }

// Words of 64 characters each, and one spare word of none, so that a block
// is cut from two neighbouring words.
TextBases::TextBases(std::string_view svText) {
  const std::size_t cWords = svText.size() / 64 + 2;
  au0_.assign(cWords, 0);
  au1_.assign(cWords, 0);
  auBase_.assign(cWords, 0);
  for (std::size_t w = 0; w * 64 < svText.size(); ++w) {
    const BlockBases bb = MakeBaseWords(svText.substr(w * 64, 64));
    au0_[w] = bb.u0;
    au1_[w] = bb.u1;
    auBase_[w] = bb.uBase;
  }
}

BlockBases TextBases::Block(std::size_t lFrom, std::size_t n) const {
  const std::size_t q = lFrom >> 6, r = lFrom & 63;
  if (n == 0 || q + 1 >= auBase_.size()) return {};
  const uint64_t uMask = LowBits(static_cast<int>(std::min<std::size_t>(n, 64)));
  auto Cut = [&](const std::vector<uint64_t>& au) {
    const uint64_t u = r == 0 ? au[q] : (au[q] >> r) | (au[q + 1] << (64 - r));
    return u & uMask;
  };
  return {Cut(au0_), Cut(au1_), Cut(auBase_)};
}
