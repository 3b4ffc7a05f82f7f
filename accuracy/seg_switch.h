// The switch records of the base-level comparison: where a known or a
// predicted exon begins or ends.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "accuracy/match_stats.h"

enum : int16_t {
  SEG_KNOWN_START = 0,
  SEG_KNOWN_END = 1,
  SEG_PREDICTED_START = 2,
  SEG_PREDICTED_END = 3,
};

struct SegSwitch {
  int16_t iSegType = 0;
  int32_t lPos = 0;  // 1-based first or last base
};

// Sorts the switches by position, starts before ends at one position, and
// sweeps them into the four counters over the bases 1 ... N. A record of any
// other type writes "Improper segment type in SegSwitch\n" to err and counts
// as an end.
void SweepSegSwitches(std::vector<SegSwitch>& vSwitch, int32_t N, BaseCounts& counts,
                      std::ostream& err);
