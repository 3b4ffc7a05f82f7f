// Fuzz target: the configuration file and every reader of its sections, each
// tried on its own so that a damaged early section does not hide a later one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "common/basics.h"
#include "config/composition.h"
#include "config/config_file.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "exon/discriminant.h"
#include "exon/vuma.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kBases[] = "ggcaggtaagtcctttctcagcgcagatggtgactaaacgt";

// A run-ending failure must come with its message and status 255.
void Try(const std::function<void(std::ostream&)>& fn) {
  std::ostringstream err;
  try {
    fn(err);
  } catch (const Fatal& f) {
    fuzzsupport::Require(f.iStatus == 255);
    fuzzsupport::Require(!err.str().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t cSize) {
  ConfigFile cfg;
  cfg.OpenText(std::string(reinterpret_cast<const char*>(pData), cSize));
  Try([&](std::ostream& err) {
    ExonThresholds thr = ReadThresholds(cfg, err);
    fuzzsupport::Require(thr.pfFirstThr.size() >= kFirstThrMin);
    fuzzsupport::Require(thr.pfInternalThr.size() >= kInternalThrMin);
    fuzzsupport::Require(thr.pfTerminalThr.size() >= kTerminalThrMin);
  });
  for (const char* pchHeader :
       {"[Signal: Human Donor]", "[Signal: Human Acceptor]", "[Signal: Vertebrate ATG]"}) {
    Try([&](std::ostream& err) {
      SIGNAL sig;
      sig.Read(cfg, pchHeader, err);
      for (int32_t p = -5; p < static_cast<int32_t>(sizeof kBases) + 5; ++p) sig.Score(kBases, p);
    });
  }
  Try([&](std::ostream& err) { CompositionModel(cfg, err).Fourier(kBases); });
  Try([&](std::ostream& err) { CompositionModel(cfg, err).RunLength(kBases); });
  for (char chClass : {'F', 'I', 'T', 'f', 'i', 't'}) {
    Try([&](std::ostream& err) {
      Discriminant disc(cfg, err);
      VUMA record;
      record.chClass = chClass;
      disc.DotProd(record, 0);
      disc.DotProd(record, 1);
    });
  }
  return 0;
}
