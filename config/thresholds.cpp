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

}  // namespace

ExonThresholds ReadThresholds(ConfigFile& cfg, std::ostream& err) {
  ExonThresholds thr;
  thr.pfFirstThr = ReadAtLeast(cfg, "[fFThr]", kFirstThrMin, err);
  thr.pfInternalThr = ReadAtLeast(cfg, "[fIThr]", kInternalThrMin, err);
  thr.pfTerminalThr = ReadAtLeast(cfg, "[fTThr]", kTerminalThrMin, err);
  return thr;
}
