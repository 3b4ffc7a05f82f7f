// Verbose statistics: the program statistics and accuracy figures of each
// locus, and the end-of-run lines.
#pragma once

#include <ctime>
#include <optional>
#include <ostream>

#include "accuracy/figures.h"
#include "accuracy/match_stats.h"
#include "analysis/locus_analysis.h"
#include "driver/run_state.h"

// num / den as a float, 0 for an empty locus (den 0).
float LocusFraction(int64_t lNum, int32_t lDen);

// The three figure lines on os (in the format os has), and the same figures
// on pStat when given.
void WriteFigures(const AccuracyFigures& fig, std::ostream& os, std::ostream* pStat);

// "End of Program Run: <ctime>" and "Elapsed time for program run: <s>
// seconds", the seconds in the stream's current format.
void WriteRunTimes(std::ostream& os, std::time_t tStart, std::time_t tEnd);

void WriteLocusStats(RunState& rs);
// The match table and accuracy figures of the current locus, added to the
// run's totals.
void WriteAccuracyStats(RunState& rs, const LocusMatch& match);
void WriteEndOfRun(RunState& rs);
