// Reading a position weight matrix from its configuration section, and
// scoring a window of the sequence text with it.
#include "config/signal.h"

#include <array>
#include <cmath>
#include <new>
#include <string>

#include "common/basics.h"
#include "config/config_file.h"

namespace {

// No site window is anywhere near this long; a larger L is a damaged file.
constexpr int16_t kSignalLenMax = 1000;

// The matrix reader takes the file's lines 79 characters at a time, where
// the other section readers take 119.
constexpr std::size_t kSignalLineMax = 79;

// Skips lines up to and including the first that begins with svKey. The
// search ends at the next section's header (a line beginning with '[') or
// at end of file: a section without the line must not take the next
// matrix's. svLine names the line in the message.
void SkipToLine(ConfigFile& cfg, std::string_view svHeader, std::string_view svKey,
                std::string_view svLine, std::ostream& err) {
  std::string strLine;
  while (ReadLine(cfg.Stream(), strLine, kSignalLineMax)) {
    const std::string_view sv(strLine);
    if (sv.starts_with(svKey)) return;
    if (sv.starts_with('[')) break;
  }
  cfg.Fail(svHeader, "no \"" + std::string(svLine) + "\" line follows the header", err);
}

}  // namespace

void SIGNAL::Read(ConfigFile& cfg, std::string_view svHeader, std::ostream& err) {
  if (!cfg.FindSection(svHeader, kSignalLineMax)) {
    err << "Header: " << svHeader << " not found in search of configuration file\n";
    throw Fatal{255};
  }
  SkipToLine(cfg, svHeader, "Paramet", "Parameters:", err);
  int16_t iLenRead = 0, iSiteRead = 0;
  float fNormRead = 0.0f;
  cfg.ReadValue(iLenRead, svHeader, 1, 3, err);
  cfg.ReadValue(iSiteRead, svHeader, 2, 3, err);
  cfg.ReadValue(fNormRead, svHeader, 3, 3, err);
  cfg.CheckMagnitude(fNormRead, svHeader, 3, 3, err);
  if (iLenRead <= 0 || iLenRead > kSignalLenMax) {
    cfg.Fail(svHeader,
             "the window length " + std::to_string(iLenRead) + " is outside 1 to " +
                 std::to_string(kSignalLenMax),
             err);
  }
  if (!(std::fabs(fNormRead) >= kDivisorMin)) {
    cfg.Fail(svHeader,
             "the normaliser " + RealText(fNormRead) + " is nearer 0 than " +
                 RealText(kDivisorMin),
             err);
  }
  std::vector<float> pfRead;
  try {
    pfRead.resize(4 * static_cast<std::size_t>(iLenRead));
  } catch (const std::bad_alloc&) {
    err << "Could not allocate memory in subroutine SIGNAL::Read.\n";
    throw Fatal{255};
  }
  SkipToLine(cfg, svHeader, "Matrix:", "Matrix:", err);
  for (std::size_t i = 0; i < pfRead.size(); ++i) {
    cfg.ReadValue(pfRead[i], svHeader, i + 1, pfRead.size(), err);
    cfg.CheckMagnitude(pfRead[i], svHeader, i + 1, pfRead.size(), err);
  }
  iLen = iLenRead;
  iSite = iSiteRead;
  fNorm = fNormRead;
  pfWeights = std::move(pfRead);
}

double SIGNAL::Score(std::string_view svSeq, int32_t p) const {
  const int64_t lLen = iLen;
  if (pfWeights.size() < 4 * static_cast<std::size_t>(lLen > 0 ? lLen : 0)) return -1.0;
  float fSum = 0.0f;
  const int64_t lFirst = static_cast<int64_t>(p) - iSite;
  const int64_t lSize = static_cast<int64_t>(svSeq.size());
  for (int64_t i = 0; i < lLen; ++i) {
    const int64_t j = lFirst + i;
    if (j < 0) continue;
    // Past the end is the terminator: not a base.
    if (j >= lSize) return -1.0;
    const int iRow = BaseIndex(svSeq[static_cast<std::size_t>(j)]);
    if (iRow < 0) return -1.0;
    fSum += pfWeights[static_cast<std::size_t>(iRow) * static_cast<std::size_t>(lLen) + static_cast<std::size_t>(i)];
  }
  // In float the quotient and the difference would each be rounded, and
  // the second rounding lands one unit off for about a third of the sums.
  return 1.0 - static_cast<double>(fSum) / static_cast<double>(fNorm);
}
