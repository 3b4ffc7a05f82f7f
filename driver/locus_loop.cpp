// The locus loop: inputs, one locus in its fixed order of steps, release.
#include "driver/locus_loop.h"

#include <filesystem>
#include <iterator>
#include <sstream>

#include "analysis/locus_analysis.h"
#include "driver/peltari.h"
#include "driver/run_stats.h"
#include "exon/model_codes.h"
#include "seqfile/input_format.h"

std::string TranslationFileName(std::string_view svName) {
  std::string_view sv = svName;
  sv = sv.substr(0, sv.find('.'));
  sv = sv.substr(0, sv.find(' '));
  sv = sv.substr(0, 8);
  // The name comes from the input: a separator in it must not send the
  // listing into another directory.
  std::string strName(sv);
  for (char& ch : strName)
    if (ch == '/' || ch == '\\' || ch == '\0') ch = '_';
  return strName + ".vum";
}

namespace {

// The text of a stream read to its end by its buffer, so that a read error
// is not taken for the end of the input (the file buffer throws).
std::string ReadWhole(std::istream& in) {
  std::string strInput;
  if (std::streambuf* sb = in.rdbuf())
    strInput.assign(std::istreambuf_iterator<char>(sb), std::istreambuf_iterator<char>());
  return strInput;
}

std::istream& PipeInput(RunState& rs) {
  if (!rs.pssPipe) {
    // The program marks a standard input that is closed or not a readable
    // file as bad; reading it would pass for an empty sequence.
    if (rs.in.bad()) {
      rs.err << "\nCould not read standard input\n";
      throw Fatal{1};
    }
    rs.pssPipe = std::make_unique<std::istringstream>(ReadWhole(rs.in));
  }
  rs.pssPipe->clear();
  rs.pssPipe->seekg(0);
  return *rs.pssPipe;
}

// The opened input file, or its copy in memory when it cannot seek (a FIFO,
// /dev/stdin on a pipe): the readers rewind it, which such a file cannot do.
std::istream& FileInput(RunState& rs) {
  rs.pssInput.reset();
  if (rs.ifsInput.tellg() != std::streampos(-1)) return rs.ifsInput;
  rs.ifsInput.clear();
  rs.pssInput = std::make_unique<std::istringstream>(ReadWhole(rs.ifsInput));
  return *rs.pssInput;
}

AnalysisOptions MakeAnalysisOptions(const RunOptions& opt) {
  AnalysisOptions ao;
  ao.search.bFirstOnly = opt.bFirstOnly;
  ao.search.bInternalOnly = opt.bInternalOnly;
  ao.search.bTerminalOnly = opt.bTerminalOnly;
  ao.bReverse = opt.bReverse != 0;
  // Verbose mode may have been switched off by this locus's reader.
  ao.bKnown = opt.bVerbose != 0;
  return ao;
}

// The input of the current locus, rewindable in every case.
std::istream& OpenInput(RunState& rs) {
  if (rs.opt.bPipe) return PipeInput(rs);
  if (!OpenForReading(rs.ifsInput, rs.szFileName.Str())) {
    rs.err << "\nCould not open " << rs.szFileName.View() << "\n";
    throw Fatal{1};
  }
  return FileInput(rs);
}

// The reader of the input's format fills the locus and its text.
void ReadLocus(RunState& rs, std::istream& in) {
  ReadContext ctx{in, rs.err, rs.locus, rs.pchSeq, rs.opt.bVerbose, rs.szFileName.View()};
  rs.szFeaturePrefix = ReadLocusAnyFormat(ctx) == FORMAT_EMBL ? "FT" : "  ";
}

void WriteReportHeader(RunState& rs) {
  if (rs.locus.iFormat <= FORMAT_EMBL && !rs.opt.bBrief)
    CopyHeader(rs.locus, rs.out);
  else
    WriteBriefHeader(rs.locus, rs.out);
}

void CloseInput(RunState& rs) {
  if (rs.opt.bPipe) return;
  rs.ifsInput.close();
  rs.pssInput.reset();
}

void WriteMissingCdsWarning(RunState& rs) {
  if (!rs.opt.bVerbose || rs.locus.aiKnownCount[KIND_EXON] <= 0 ||
      rs.locus.aiKnownCount[KIND_CDS] != 0)
    return;
  rs.out << "No CDS feature line in locus " << rs.locus.szName.View() << "\n"
         << "PELTARI will be unable to assess complete matches\n"
         << "since it cannot determine the true reading frame\n\n";
}

// A strand's measures lines (-m) and its translations.
void WriteStrandFiles(RunState& rs, const StrandAnalysis& sa) {
  sa.segFinal.WriteMeasures(rs.opt.bMeasure, rs.locus.szName.View(), rs.ofsStat);
  sa.segFinal.WriteTranslations(sa.pchSeq, rs.locus.lSeqLen, rs.ofsTrans);
}

// The FEATURES block: with -r both strands' predictions in position order.
void WritePredictions(RunState& rs, LocusAnalysis& a) {
  VUMASEG& segForward = a.forward.segFinal;
  if (!a.reverse) {
    segForward.WriteFeatureBlock(rs.locus, rs.szFeaturePrefix, rs.opt.bBrief, rs.merge, rs.out);
    return;
  }
  VUMASEG segMerged;
  segMerged.pErr = &rs.err;
  segMerged.Alloc(static_cast<int16_t>(segForward.iCount + a.reverse->segFinal.iCount));
  segMerged.Append(segForward);
  segMerged.Append(a.reverse->segFinal);
  segMerged.Sort(kSortPosition, rs.locus.lSeqLen);
  segMerged.WriteFeatureBlock(rs.locus, rs.szFeaturePrefix, rs.opt.bBrief, rs.merge, rs.out);
}

void CloseTranslationFile(RunState& rs) {
  rs.ofsTrans.flush();
  const bool bTransOk = static_cast<bool>(rs.ofsTrans);
  rs.ofsTrans.close();
  if (!bTransOk || rs.ofsTrans.fail()) {
    rs.err << "\nCould not write " << TranslationFileName(rs.locus.szName.View()) << "\n";
    throw Fatal{1};
  }
}

}  // namespace

void OpenTranslationFile(RunState& rs) {
  std::string strName = TranslationFileName(rs.locus.szName.View());
  bool bAgain = rs.setTransNames.count(strName) > 0;
  rs.ofsTrans.close();
  rs.ofsTrans.clear();
  rs.ofsTrans.open((rs.pathOutDir / strName).string(), bAgain ? (std::ios::out | std::ios::app)
                                   : (std::ios::out | std::ios::trunc));
  if (!rs.ofsTrans.is_open()) {
    rs.err << "\nCould not open " << strName << "\n";
    throw Fatal{1};
  }
  if (bAgain) rs.ofsTrans << "> LOCUS " << rs.locus.szName.View() << "\n";
  rs.setTransNames.insert(strName);
}

void ProcessLocus(RunState& rs) {
  ReadLocus(rs, OpenInput(rs));
  WriteReportHeader(rs);
  CloseInput(rs);
  ++rs.iLoci;
  OpenTranslationFile(rs);
  WriteMissingCdsWarning(rs);

  rs.lGC = GetBaseCount(rs.locus, 'g') + GetBaseCount(rs.locus, 'c');
  LocusAnalysis a =
      AnalyseLocus(rs.locus, rs.pchSeq, rs.params, MakeAnalysisOptions(rs.opt), rs.out, rs.err);
  WriteStrandFiles(rs, a.forward);
  a.segKnown.WriteMeasures(rs.opt.bMeasure, rs.locus.szName.View(), rs.ofsStat);
  if (a.reverse) WriteStrandFiles(rs, *a.reverse);
  WritePredictions(rs, a);
  if (rs.opt.bShowSeq) WriteSequence(rs.locus, rs.pchSeq, rs.out);

  if (rs.opt.bVerbose) WriteLocusStats(rs);
  if (rs.opt.bVerbose && a.match) WriteAccuracyStats(rs, *a.match);

  // Nothing of this locus is carried into the next.
  rs.merge.CloseFeatureMerge();
  rs.pchSeq.clear();
  CloseTranslationFile(rs);
  CheckReportWritten(rs);
}

void CheckReportWritten(RunState& rs) {
  // Flushed at every locus, so that a full disk ends the run at the locus
  // it struck, with everything before it already in place.
  rs.out.flush();
  if (!rs.out) {
    rs.err << kReportWriteError;
    throw Fatal{1};
  }
  if (rs.ofsStat.is_open()) {
    rs.ofsStat.flush();
    if (!rs.ofsStat) {
      rs.err << "\nCould not write vumastat.csv\n";
      throw Fatal{1};
    }
  }
}

void RunLocusLoop(RunState& rs, const std::string& strInput) {
  if (!rs.opt.bList) {
    rs.szFileName.Assign(strInput);
    ProcessLocus(rs);
  } else {
    if (!OpenForReading(rs.ifsList, strInput)) {
      rs.err << "\nCould not open " << strInput;
      throw Fatal{1};
    }
    ListReader list(rs.ifsList);
    std::string strName;
    while (list.Next(strName)) {
      rs.szFileName.Assign(strName);
      ProcessLocus(rs);
    }
    rs.ifsList.close();
  }
  WriteEndOfRun(rs);
  CheckReportWritten(rs);
}
