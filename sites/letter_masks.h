// The places of a, g and t in a text, 64 positions to a word: the site
// index and the stop table both find their sites as combinations of these
// masks instead of letter by letter (sites every few bases, at places no
// branch predictor learns, cost a misprediction each in a letter loop).
// A site is its letters as written: an n, a c, a capital or any other
// letter in it breaks it alike.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr uint64_t kLowLetterBits = 0x7f7f7f7f7f7f7f7full;

// Bit k: byte k of w (the k-th letter of the word) is ch.
inline unsigned BytesEqual(uint64_t w, unsigned char ch) {
  const uint64_t x = w ^ (0x0101010101010101ull * ch);
  // The high bit of each byte that is 0, exactly (no borrow between bytes).
  const uint64_t y = ~(((x & kLowLetterBits) + kLowLetterBits) | x | kLowLetterBits);
  // Byte k's high bit to bit 56 + k: the products land on distinct bits.
  return static_cast<unsigned>(((y >> 7) * 0x0102040810204080ull) >> 56);
}

struct LetterMasks {
  uint64_t uA = 0, uG = 0, uT = 0;
};

// Bit k: letter 64 b + k of the first n is a, g, t. Words are read in
// memory order, so byte k is letter k on a little-endian machine; others
// test the letters one by one.
inline LetterMasks MasksOf(std::string_view svSeq, std::size_t n, std::size_t b) {
  LetterMasks m;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t i = 64 * b + 8 * k;
    if (i >= n) break;
    const std::size_t cLetters = std::min<std::size_t>(8, n - i);
    uint64_t uA = 0, uG = 0, uT = 0;
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t w = 0;  // letters past n read as 0, no site letter
      std::memcpy(&w, svSeq.data() + i, cLetters);
      uA = BytesEqual(w, 'a');
      uG = BytesEqual(w, 'g');
      uT = BytesEqual(w, 't');
    } else {
      for (std::size_t j = 0; j < cLetters; ++j) {
        const char ch = svSeq[i + j];
        uA |= uint64_t{ch == 'a'} << j;
        uG |= uint64_t{ch == 'g'} << j;
        uT |= uint64_t{ch == 't'} << j;
      }
    }
    m.uA |= uA << (8 * k);
    m.uG |= uG << (8 * k);
    m.uT |= uT << (8 * k);
  }
  return m;
}

// Bit k: the letter d (1 or 2) after position k of word u is the mask's
// letter, the next word's first letters shifted in.
inline uint64_t After(uint64_t u, uint64_t uNext, int d) {
  return (u >> d) | (uNext << (64 - d));
}
