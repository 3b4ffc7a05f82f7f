// The three ExonThresholds vectors read at start-up.
#pragma once

#include <ostream>
#include <vector>

#include "config/config_file.h"

// Entries a section must hold: the first and terminal vectors are read up to
// entry 3, the internal vector up to entry 13.
inline constexpr std::size_t kFirstThrMin = 4;
inline constexpr std::size_t kInternalThrMin = 14;
inline constexpr std::size_t kTerminalThrMin = 4;

struct ExonThresholds {
  std::vector<float> pfFirstThr;     // "[fFThr]"
  std::vector<float> pfInternalThr;  // "[fIThr]"
  std::vector<float> pfTerminalThr;  // "[fTThr]"
};

// Reads the three sections. A missing section writes "Error reading
// configuration file\n", one with fewer entries than its users read names the
// file and section (ConfigFile::Fail); both throw Fatal{255}.
ExonThresholds ReadThresholds(ConfigFile& cfg, std::ostream& err);
