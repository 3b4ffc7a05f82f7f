// Start-up of a run: banner, usage text, the option cluster, the rules that
// switch statistics off, and the parameters loaded for the whole run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/run_state.h"

inline constexpr const char* kVersionLine = "PELTARI Version 2.8\n";

void WriteBanner(std::ostream& err);
void WriteUsage(std::ostream& out);

// Parses vArgs (the arguments after the program name): only the first one
// may be an option cluster. Returns the input name ("" when none follows).
// An unknown letter writes "Unrecognized option, 'x'\n" and throws Fatal{1}.
std::string ParseOptions(const std::vector<std::string>& vArgs, RunOptions& opt,
                         std::ostream& err);

// -r, then -f/-i/-t, each clearing -v with its message.
void ApplyStatisticsRules(RunOptions& opt, std::ostream& err);

// Everything before the locus loop; returns the input name. Throws Fatal on
// the usage text (1), a bad option (1), a missing parameter file and a
// statistics file that cannot be created.
std::string StartUp(RunState& rs, const std::vector<std::string>& vArgs);
