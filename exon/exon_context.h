// The pieces of the run that measuring, scoring and searching a strand read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "config/composition.h"
#include "config/hexamer.h"
#include "config/signal.h"
#include "config/thresholds.h"
#include "sites/hash.h"
#include "sites/stop_frames.h"
#include "seqfile/locus.h"

class Discriminant;
class MeasureCache;

// The scores of every site of a strand text as stored (rounded to float),
// by text index, for a caller that scores all of them anyway.
struct SiteScores {
  const std::vector<float>& afAtg;
  const std::vector<float>& afAcceptor;
  const std::vector<float>& afDonor;
};

struct ExonContext {
  const Locus& locus;
  const std::string& pchSeq;  // the strand being analysed
  const ExonThresholds& thr;
  const SIGNAL& sigAtg;
  const SIGNAL& sigAcceptor;
  const SIGNAL& sigDonor;
  const HexamerTable& hexamer;
  const CompositionModel& composition;
  const Discriminant& discriminant;
  HASH& hashAtg;
  HASH& hashAg;
  HASH& hashGt;
  StopFrames& sfMeasure;
  std::ostream& out;
  std::ostream& err;
  // Composition values of pchSeq shared by the candidates of a pass (see
  // exon/measure_cache.h); none: every measure computes its windows.
  MeasureCache* pMeasureCache = nullptr;
  // The text's site scores; none: the search scores each site it visits,
  // a donor once for every acceptor or start codon it may close.
  const SiteScores* pSiteScores = nullptr;

  int32_t N() const { return static_cast<int32_t>(pchSeq.size()); }
};
