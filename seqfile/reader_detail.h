// Small pieces the three readers share: rewinding the input, column access
// that treats every index past the line as its terminator, and the result of
// an entry that never reached its sequence.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "seqfile/readers.h"

namespace seqfile_detail {

// Rereads the input from its beginning, end-of-file and error flags cleared;
// a failed seek ends the run (RewindInput).
inline void Rewind(ReadContext& ctx) { RewindInput(ctx.in, ctx.err); }

// Character at a 0-based index; at or past the end it reads as the terminator.
inline char At(std::string_view sv, std::size_t i) { return i < sv.size() ? sv[i] : '\0'; }

// The text from a 0-based column to the end (empty when the line is shorter).
inline std::string_view From(std::string_view sv, std::size_t i) {
  return i < sv.size() ? sv.substr(i) : std::string_view();
}

inline bool IsAlnum(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0; }
inline bool IsSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads the run of decimal digits at i (advancing i past them). A value that
// does not fit 32 bits gives false; no digits give 0.
bool ParseDigits(std::string_view sv, std::size_t& i, int32_t& lValue);

// Locus name from a header line: from column iCol skip to the first letter or
// digit, then take up to 10 characters before the next white space; the rest
// of a longer run is skipped. Returns the index after the name.
std::size_t TakeName(std::string_view svLine, std::size_t iCol, Locus& locus);

// Reserves the whole locus capacity (the stored text never depends on the
// declared length). Failing that, writes the locus name and svMessage and
// ends the run with status 255.
void ReserveSequence(ReadContext& ctx, std::string_view svMessage);

// An entry that ended before its sequence: an empty text and the same check
// of the declared length that the body reader makes.
int16_t NoSequenceResult(ReadContext& ctx);

}  // namespace seqfile_detail
