// The locus loop: choosing the inputs, and every step of one locus from
// reading it to releasing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/run_state.h"

// Translation file of a locus: the name cut at its first '.', then at its
// first blank, at most 8 characters, then ".vum".
std::string TranslationFileName(std::string_view svName);

// Runs every locus of the input, then the end-of-run statistics.
void RunLocusLoop(RunState& rs, const std::string& strInput);

// Opens, reads and analyses one sequence file (rs.szFileName).
void ProcessLocus(RunState& rs);

// Flushes standard output and the statistics file; a write that failed ends
// the run with status 1 ("Could not write the report to standard output" or
// "\nCould not write vumastat.csv").
void CheckReportWritten(RunState& rs);

// Opens the translation file of the current locus: a name already written
// this run is appended to after a line naming the locus.
void OpenTranslationFile(RunState& rs);
