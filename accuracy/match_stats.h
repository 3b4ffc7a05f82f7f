// Exon-level match counts and base-level agreement counts.
#pragma once

#include <cstdint>
#include <ostream>

struct MatchStats {
  int16_t iFirstComplete = 0;
  int16_t iFirstPartial = 0;
  int16_t iInternalComplete = 0;
  int16_t iInternalPartial = 0;
  int16_t iTerminalComplete = 0;
  int16_t iTerminalPartial = 0;
  // Counts predicted exons; a known exon that no prediction matches adds nothing here.
  int16_t iNoMatch = 0;
  int16_t iKnownFirst = 0;
  int16_t iKnownInternal = 0;
  int16_t iKnownTerminal = 0;
};

// SweepSegSwitches gives each base 1 ... N to one counter, so the four add up to N.
struct BaseCounts {
  int32_t lTP = 0;
  int32_t lFP = 0;
  int32_t lFN = 0;
  int32_t lTN = 0;
};

void ClearMatchStats(MatchStats& ms);
void AddMatchStats(MatchStats& total, const MatchStats& ms);
void PrintMatchStats(const MatchStats& ms, std::ostream& os);
