// One step of a rolling code of the last three bases (2 bits each, newest
// lowest: a=1 c=0 g=2 t=3) per character, as a table: the value the
// character adds and the mask that keeps the code. Letters that are not
// a, g, t count as c, which no start, splice or stop site contains; the
// clearing characters (n, and for stop codons '-') empty the code. A table,
// so that a pass over a whole text has no branch on the letters.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct CodeStep {
  uint8_t uAdd;
  uint8_t uKeep;
};

constexpr std::array<CodeStep, 256> MakeCodeSteps(std::string_view svClearing) {
  std::array<CodeStep, 256> a{};
  for (CodeStep& st : a) st = {0, 0x3f};
  a['a'].uAdd = 1;
  a['g'].uAdd = 2;
  a['t'].uAdd = 3;
  for (char ch : svClearing) a[static_cast<unsigned char>(ch)].uKeep = 0;
  return a;
}
