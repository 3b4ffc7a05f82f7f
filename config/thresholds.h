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

// Entries of a threshold vector. Entry k of 1 to 11 concerns measure k of a
// candidate: a signal or hexamer threshold, or in the internal vector the
// value a measure takes when it cannot be computed.
enum ThresholdSlot : std::size_t {
  kThrScore = 0,          // discriminant threshold of the class
  kThrStartSignal = 1,    // start codon (first) or acceptor score; also the upstream checks
  kThrDonorSignal = 2,    // donor score (first, internal)
  kThrHexamer = 3,        // lowest hexamer measure; internal/terminal: its stand-in
  kThrDefaultsFirst = 4,  // internal vector 4 ... 11: stand-ins for measures 4 ... 11
  kThrDefaultsLast = 11,
  kThrUpstreamFrameMax = 13,  // internal vector: longest open frame upstream of a first or terminal exon
};

struct ExonThresholds {
  std::vector<float> pfFirstThr;     // "[fFThr]"
  std::vector<float> pfInternalThr;  // "[fIThr]"
  std::vector<float> pfTerminalThr;  // "[fTThr]"
};

// Reads the three sections. A missing section writes "Error reading
// configuration file\n", one with fewer entries than its users read names the
// file and section (ConfigFile::Fail); both throw Fatal{255}.
ExonThresholds ReadThresholds(ConfigFile& cfg, std::ostream& err);
