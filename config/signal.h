// Position weight matrices for donor, acceptor and start-codon sites.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

class ConfigFile;

class SIGNAL {
 public:
  int16_t iLen = 0;
  int16_t iSite = 0;
  float fNorm = 1.0f;
  // Base-major: L weights for a, then c, then g, then t.
  std::vector<float> pfWeights;

  // Reads the section svHeader ("[Signal: Human Donor]", ...). A missing
  // header writes "Header: <h> not found in search of configuration file\n"
  // and throws Fatal{255}.
  void Read(ConfigFile& cfg, std::string_view svHeader, std::ostream& err);

  // 1 - sum / fNorm over the window around text index p of svSeq: the sum
  // in float, the quotient and difference in double and left unrounded, so
  // that a caller rounds once, where it stores the score as a measure, and a
  // threshold test that stores nothing sees the exact value. -1.0 as soon as
  // the window meets anything but a, c, g, t, the end of the text included.
  // Positions before index 0 add nothing.
  double Score(std::string_view svSeq, int32_t p) const;
};
