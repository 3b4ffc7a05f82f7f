// Reading a position weight matrix from its configuration section, and
// scoring a window of the sequence text with it.
#include "config/signal.h"

#include <array>
#include <new>

#include "common/basics.h"
#include "config/config_file.h"

namespace {

// No site window is anywhere near this long; a larger L is a damaged file.
constexpr int16_t kSignalLenMax = 1000;


[[noreturn]] void SignalError(std::ostream& err) {
  err << "Error reading configuration file\n";
  throw Fatal{255};
}

// Skips lines up to and including the first that begins with svKey; the
// search ends at end of file rather than waiting for more.
void SkipToLine(std::istream& in, std::string_view svKey, std::ostream& err) {
  std::string strLine;
  while (ReadLine(in, strLine))
    if (std::string_view(strLine).starts_with(svKey)) return;
  SignalError(err);
}

}  // namespace

void SIGNAL::Read(ConfigFile& cfg, std::string_view svHeader, std::ostream& err) {
  if (!cfg.FindSection(svHeader)) {
    err << "Header: " << svHeader << " not found in search of configuration file\n";
    throw Fatal{255};
  }
  std::istream& in = cfg.Stream();
  SkipToLine(in, "Paramet", err);
  int16_t iLenRead = 0, iSiteRead = 0;
  float fNormRead = 0.0f;
  if (!(in >> iLenRead >> iSiteRead >> fNormRead)) SignalError(err);
  if (iLenRead <= 0 || iLenRead > kSignalLenMax) SignalError(err);
  std::vector<float> pfRead;
  try {
    pfRead.resize(4 * static_cast<std::size_t>(iLenRead));
  } catch (const std::bad_alloc&) {
    err << "Could not allocate memory in subroutine SIGNAL::Read.\n";
    throw Fatal{255};
  }
  SkipToLine(in, "Matrix:", err);
  for (float& f : pfRead)
    if (!(in >> f)) SignalError(err);
  iLen = iLenRead;
  iSite = iSiteRead;
  fNorm = fNormRead;
  pfWeights = std::move(pfRead);
}

float SIGNAL::Score(std::string_view svSeq, int32_t p) const {
  const int64_t lLen = iLen;
  if (pfWeights.size() < 4 * static_cast<std::size_t>(lLen > 0 ? lLen : 0)) return -1.0f;
  float fSum = 0.0f;
  const int64_t lFirst = static_cast<int64_t>(p) - iSite;
  const int64_t lSize = static_cast<int64_t>(svSeq.size());
  for (int64_t i = 0; i < lLen; ++i) {
    const int64_t j = lFirst + i;
    if (j < 0) continue;
    // Past the end is the terminator: not a base.
    if (j >= lSize) return -1.0f;
    const int iRow = BaseIndex(svSeq[static_cast<std::size_t>(j)]);
    if (iRow < 0) return -1.0f;
    fSum += pfWeights[static_cast<std::size_t>(iRow) * static_cast<std::size_t>(lLen) + static_cast<std::size_t>(i)];
  }
  return 1.0f - fSum / fNorm;
}
