// What one strand's search works with besides its text: the site indexes
// and the stop frames, released when the strand is done.
#pragma once

#include "sites/hash.h"
#include "sites/stop_frames.h"

struct StrandScratch {
  HASH hashAtg;
  HASH hashAg;
  HASH hashGt;
  StopFrames sfMeasure;
  StopFrames sfSearch;
  StrandScratch() = default;
  StrandScratch(const StrandScratch&) = delete;
  StrandScratch& operator=(const StrandScratch&) = delete;
  ~StrandScratch() {
    hashGt.Free();
    hashAtg.Free();
    hashAg.Free();
  }
};
