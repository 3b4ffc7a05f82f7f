// The per-class threshold and fallback vectors read at start-up.
#include "config/thresholds.h"

#include <string>

namespace {

std::vector<float> ReadAtLeast(ConfigFile& cfg, std::string_view svHeader, std::size_t cMin,
                               std::ostream& err) {
  std::vector<float> pf = cfg.ReadFloatVector(svHeader, err);
  // The users index these vectors directly; a short one is a bad file.
  if (pf.size() < cMin) {
    cfg.Fail(svHeader,
             "it holds " + std::to_string(pf.size()) + " values, " + std::to_string(cMin) +
                 " are needed",
             err);
  }
  return pf;
}

// Entries iFrom ... iTo stand in for measures that cannot be computed, so
// they reach the discriminant and must be of a measure's magnitude.
void CheckReplacements(const ConfigFile& cfg, std::string_view svHeader,
                       const std::vector<float>& pf, std::size_t iFrom, std::size_t iTo,
                       std::ostream& err) {
  for (std::size_t i = iFrom; i <= iTo && i < pf.size(); ++i)
    cfg.CheckMagnitude(pf[i], svHeader, i + 1, pf.size(), err);
}

}  // namespace

ExonThresholds ReadThresholds(ConfigFile& cfg, std::ostream& err) {
  ExonThresholds thr;
  thr.pfFirstThr = ReadAtLeast(cfg, "[fFThr]", kFirstThrMin, err);
  thr.pfInternalThr = ReadAtLeast(cfg, "[fIThr]", kInternalThrMin, err);
  thr.pfTerminalThr = ReadAtLeast(cfg, "[fTThr]", kTerminalThrMin, err);
  CheckReplacements(cfg, "[fIThr]", thr.pfInternalThr, 3, 11, err);
  CheckReplacements(cfg, "[fTThr]", thr.pfTerminalThr, 3, 3, err);
  return thr;
}
