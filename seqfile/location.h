// Feature locations: segments into the known-exon tables, and CDS phases.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "seqfile/locus.h"

// Where the parser puts every line it consumes: the locus's feature lines,
// or a plain list of lines.
class FeatureLineSink {
 public:
  FeatureLineSink(TextLines& lines) : pLines_(&lines) {}
  FeatureLineSink(std::vector<std::string>& vstr) : pvstr_(&vstr) {}
  void push_back(std::string_view svLine) {
    if (pLines_ != nullptr)
      pLines_->push_back(svLine);
    else
      pvstr_->emplace_back(svLine);
  }

 private:
  TextLines* pLines_ = nullptr;
  std::vector<std::string>* pvstr_ = nullptr;
};

struct LocationContext {
  std::istream& in;               // continuation lines are read from it
  std::ostream& err;
  Locus& locus;
  FeatureLineSink vstrFeatures;   // every consumed line goes here
  int16_t& bVerbose;
};

// strLine is the feature line on entry and the first line after the
// location on return. Result 1, or -1 when the syntax failed (bVerbose is
// then cleared).
int16_t ParseLocation(LocationContext& ctx, int16_t iKind, int16_t iNumber,
                      std::string& strLine);
void AddKnownExon(Locus& locus, int16_t iKind, const KnownExon& known,
                  std::ostream& err);
void SetKnownPhases(Locus& locus, int16_t iKind);
