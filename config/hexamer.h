// The hexamer table "DwCNC.hex" and the in-frame hexamer measure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/basics.h"

// Base values of the hexamer code (a = 0, c = 1, g = 2, t and u = 3); -1
// marks a character that is not a base.
inline constexpr std::array<int8_t, 256> kHexamerBaseCode = [] {
  std::array<int8_t, 256> a = kBaseIndex;
  a['u'] = 3;
  return a;
}();

// 4096 one-byte scores packed as 2048 words: word k holds the score of code 2k
// in its high byte and of code 2k + 1 in its low byte.
struct HexamerTable {
  std::array<uint16_t, 2048> awScore{};
  int Score(int iCode) const {
    uint16_t w = awScore[static_cast<std::size_t>(iCode) >> 1];
    return (iCode & 1) ? (w & 0xff) : (w >> 8);
  }
};

// Loads "DwCNC.hex" from pchDataDir. An open failure writes
// "Unable to open <path>\n" and throws Fatal{1}; a read failure throws the
// stream's std::ios_base::failure.
void LoadHexamerTable(HexamerTable& table,
                      const std::optional<std::string>& pchDataDir,
                      std::ostream& err);

// Reads the 2048 words from in (svPath names it in messages). A value that
// is missing, not a number or beyond 0 ... 65535 writes "Error reading
// hexamer table <path>: value <k> of 2048 ..." and throws Fatal{255}. A read
// error escapes as std::ios_base::failure when in's exception mask holds
// badbit (LoadHexamerTable sets it); otherwise it reads as a bad value.
void ReadHexamerTable(HexamerTable& table, std::istream& in, std::string_view svPath,
                      std::ostream& err);

// Calls fn(p, iByte) for p = 0, 1, ..., size - 6 in turn with the table's
// byte for the hexamer starting at p, or -1 when one of its six characters
// is not a base: one rolling code over the text, as the measure keeps it.
template <typename F>
void ForEachHexamer(const HexamerTable& table, std::string_view sv, F&& fn) {
  int iCode = 0, iBad = 0;
  for (std::size_t j = 0; j < sv.size(); ++j) {
    iCode = (iCode << 2) & 0xfff;
    --iBad;
    const int iBase = kHexamerBaseCode[static_cast<unsigned char>(sv[j])];
    if (iBase < 0)
      iBad = 6;
    else
      iCode += iBase;
    if (j < 5) continue;
    // table.Score without its branch: the parity of a code is random, so
    // the byte is picked by a shift (high byte for even codes).
    const uint16_t w = table.awScore[static_cast<std::size_t>(iCode) >> 1];
    fn(j - 5, iBad <= 0 ? (w >> ((~iCode & 1) << 3)) & 0xff : -1);
  }
}

// Mean score / 256 of the hexamers starting at offsets 0, s, 2s, ... that lie
// wholly in the n bases of svText and hold only a, c, g, t, u; -1.0 when
// none could be counted (n < 6 included). Never reads past n or svText.
double HexamerMeasure(const HexamerTable& table, int32_t n,
                      std::string_view svText, int iStep);
