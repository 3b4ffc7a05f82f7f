// The VUMA record's reset; the rest of its operations live beside it by task
// (measure, translate, writers) and the score in discriminant.cpp.
#include "exon/vuma.h"

void VUMA::Reset() {
  chStrand = ' ';
  iType = iKnown = iGroup = iStartPhase = iEndPhase = -1;
  lStart = lEnd = 0;
  fMeasure = MeasuresUnset();
  pchAA.reset();
}
