// Shared basics: the failure that ends a run, the clamp, bounded text fields
// and the line reader every input file goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>

// Thrown after the message has been written where the system writes it;
// main catches it, flushes and returns iStatus.
struct Fatal {
  int iStatus;
};
// A search kept more candidate records than its store's 16-bit count holds:
// the run ends as for any other Fatal, unless the caller can search the text
// in pieces (a genome window in a gene-dense stretch).
struct StoreFull : Fatal {};

// Opens a file for reading; a directory counts as a file that cannot be
// opened (an ifstream opens one on Linux, and reading it then fails).
bool OpenForReading(std::ifstream& ifs, const std::string& strName);

// Input lines are taken at most this many characters at a time.
inline constexpr std::size_t kLineMax = 119;

// Index of a lower-case base a, c, g, t (0 ... 3); -1 for every other
// character, upper case and ambiguity letters included.
inline constexpr std::array<int8_t, 256> kBaseIndex = [] {
  std::array<int8_t, 256> a{};
  a.fill(-1);
  a['a'] = 0;
  a['c'] = 1;
  a['g'] = 2;
  a['t'] = 3;
  return a;
}();
inline int BaseIndex(char ch) { return kBaseIndex[static_cast<unsigned char>(ch)]; }

// Clamp to [0, 1]; used by every measure and by the discriminant.
inline float Clamp(float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;
}

// A text field of fixed capacity (not counting a terminator). Assignments and
// appends cut the text to fit, so no input can make the field grow past it.
template <std::size_t Cap>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = Cap;
  void Assign(std::string_view sv) { str_.assign(sv.substr(0, Cap)); }
  void Append(std::string_view sv) {
    if (str_.size() < Cap) str_.append(sv.substr(0, Cap - str_.size()));
  }
  void Clear() { str_.clear(); }
  std::string_view View() const { return str_; }
  const std::string& Str() const { return str_; }
  std::size_t Size() const { return str_.size(); }
  bool Empty() const { return str_.empty(); }

 private:
  std::string str_;
};

// Reads one line of at most cMax characters into strLine. A longer line is
// returned in pieces of cMax, each piece counting as one line; a piece that
// ends exactly at a line break consumes that break. A carriage return before
// the line feed is dropped, so CR-LF files read as LF files. Returns false
// when the input was exhausted before any character was read.
bool ReadLine(std::istream& in, std::string& strLine, std::size_t cMax = kLineMax);

// Case-insensitive prefix test, as input keywords, line codes and feature keys
// are matched.
bool StartsWithNoCase(std::string_view svText, std::string_view svPrefix);
