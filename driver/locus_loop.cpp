// The locus loop: inputs, one locus in its fixed order of steps, release.
#include "driver/locus_loop.h"

#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "driver/peltari.h"
#include "driver/run_stats.h"
#include "exon/exon_context.h"
#include "seqfile/readers.h"

int16_t DetectFormat(std::string_view svFirstLine) {
  if (!svFirstLine.empty() && svFirstLine[0] == '>') return FORMAT_FASTA;
  if (svFirstLine.find("LOCUS") != std::string_view::npos) return FORMAT_GENBANK;
  if (svFirstLine.find("ID") != std::string_view::npos) return FORMAT_EMBL;
  return FORMAT_FASTA;
}

std::optional<std::string> ListEntryName(std::string_view svLine) {
  if (svLine.empty() || svLine[0] == ';') return std::nullopt;
  std::size_t i = 0;
  while (i < svLine.size() && std::isspace(static_cast<unsigned char>(svLine[i]))) ++i;
  std::size_t j = i;
  while (j < svLine.size() && !std::isspace(static_cast<unsigned char>(svLine[j]))) ++j;
  return std::string(svLine.substr(i, j - i));
}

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

ExonContext MakeContext(RunState& rs) {
  return ExonContext{rs.locus,        rs.pchSeq,        rs.thr,          rs.sigAtg,
                     rs.sigAcceptor,  rs.sigDonor,      rs.hexamer,      rs.composition,
                     rs.discriminant, rs.hashAtg,       rs.hashAg,       rs.hashGt,
                     rs.sfMeasure,    rs.out,           rs.err};
}

SearchOptions MakeSearchOptions(const RunOptions& opt) {
  SearchOptions so;
  so.bFirstOnly = opt.bFirstOnly;
  so.bInternalOnly = opt.bInternalOnly;
  so.bTerminalOnly = opt.bTerminalOnly;
  return so;
}

void FreeSiteIndexes(RunState& rs) {
  rs.hashGt.Free();
  rs.hashAtg.Free();
  rs.hashAg.Free();
}

}  // namespace

void OpenTranslationFile(RunState& rs) {
  std::string strName = TranslationFileName(rs.locus.szName.View());
  bool bAgain = rs.setTransNames.count(strName) > 0;
  rs.ofsTrans.close();
  rs.ofsTrans.clear();
  rs.ofsTrans.open(strName, bAgain ? (std::ios::out | std::ios::app)
                                   : (std::ios::out | std::ios::trunc));
  if (!rs.ofsTrans.is_open()) {
    rs.err << "\nCould not open " << strName << "\n";
    throw Fatal{1};
  }
  if (bAgain) rs.ofsTrans << "> LOCUS " << rs.locus.szName.View() << "\n";
  rs.setTransNames.insert(strName);
}

void ProcessLocus(RunState& rs) {
  RunOptions& opt = rs.opt;

  // Step 2: the input, rewindable in every case.
  std::istream* pIn = nullptr;
  if (opt.bPipe) {
    pIn = &PipeInput(rs);
  } else {
    if (!OpenForReading(rs.ifsInput, rs.szFileName.Str())) {
      rs.err << "\nCould not open " << rs.szFileName.View() << "\n";
      throw Fatal{1};
    }
    pIn = &FileInput(rs);
  }

  // Steps 3-5: the first line chooses the reader, which rereads from the top.
  std::string strFirst;
  ReadLine(*pIn, strFirst);
  RewindInput(*pIn, rs.err);
  ReadContext ctx{*pIn, rs.err, rs.locus, rs.pchSeq, opt.bVerbose, rs.szFileName.View()};
  int16_t iFormat = DetectFormat(strFirst);
  int16_t iResult = 1;
  if (iFormat == FORMAT_GENBANK) {
    rs.szFeaturePrefix = "  ";
    rs.locus.iFormat = FORMAT_GENBANK;
    iResult = ReadGenBank(ctx);
    rs.locus.iFormat = FORMAT_GENBANK;
  } else if (iFormat == FORMAT_EMBL) {
    rs.szFeaturePrefix = "FT";
    rs.locus.iFormat = FORMAT_EMBL;
    iResult = ReadEMBL(ctx);
    rs.locus.iFormat = FORMAT_EMBL;
  } else {
    rs.szFeaturePrefix = "  ";
    ReadFASTA(ctx);
  }
  if (iFormat != FORMAT_FASTA && iResult > 1) rs.err << "Nucleotide number mismatch\n";
  const int32_t N = static_cast<int32_t>(rs.pchSeq.size());
  rs.locus.lSeqLen = N;

  // Step 6: report header.
  if (rs.locus.iFormat <= FORMAT_EMBL && !opt.bBrief)
    CopyHeader(rs.locus, rs.out);
  else
    WriteBriefHeader(rs.locus, rs.out);

  // Step 7.
  if (!opt.bPipe) {
    rs.ifsInput.close();
    rs.pssInput.reset();
  }
  ++rs.iLoci;

  // Step 8.
  OpenTranslationFile(rs);

  // Step 9: missing-CDS warning.
  if (opt.bVerbose && rs.locus.aiKnownCount[KIND_EXON] > 0 &&
      rs.locus.aiKnownCount[KIND_CDS] == 0) {
    rs.out << "No CDS feature line in locus " << rs.locus.szName.View() << "\n"
           << "PELTARI will be unable to assess complete matches\n"
           << "since it cannot determine the true reading frame\n\n";
  }

  // Steps 10-11.
  BuildSiteIndexes(rs.hashAtg, rs.hashGt, rs.hashAg, rs.pchSeq, N, rs.err);
  rs.lGC = GetBaseCount(rs.locus, 'g') + GetBaseCount(rs.locus, 'c');

  // Steps 12-15: forward pass and its outputs.
  const SearchOptions so = MakeSearchOptions(opt);
  std::string_view svName = rs.locus.szName.View();
  {
    ExonContext ectx = MakeContext(rs);
    RunSearchPass(ectx, rs.sfSearch, so, 'F', rs.segForward);
    rs.segForward.WriteMeasures(opt.bMeasure, svName, rs.ofsStat);
    rs.segForward.TranslateAll(rs.pchSeq);
    if (opt.bVerbose) BuildKnownSet(rs.segKnown, ectx, opt.bMeasure, rs.ofsStat);
    rs.segForward.WriteTranslations(rs.pchSeq, N, rs.ofsTrans);
  }

  // Step 16: reverse pass.
  if (opt.bReverse) {
    ReverseComplement(rs.pchSeq);
    FreeSiteIndexes(rs);
    BuildSiteIndexes(rs.hashAtg, rs.hashGt, rs.hashAg, rs.pchSeq, N, rs.err);
    ExonContext ectx = MakeContext(rs);
    RunSearchPass(ectx, rs.sfSearch, so, 'R', rs.segReverse);
    rs.segReverse.WriteMeasures(opt.bMeasure, svName, rs.ofsStat);
    rs.segReverse.TranslateAll(rs.pchSeq);
    rs.segReverse.WriteTranslations(rs.pchSeq, N, rs.ofsTrans);
  }

  // Step 17: feature block.
  if (opt.bReverse) {
    rs.segMerged.Release();
    rs.segMerged.Alloc(static_cast<int16_t>(rs.segForward.iCount + rs.segReverse.iCount));
    rs.segMerged.Append(rs.segForward);
    rs.segMerged.Append(rs.segReverse);
    rs.segMerged.Sort(0, N);
    rs.segMerged.WriteFeatureBlock(rs.locus, rs.szFeaturePrefix, opt.bBrief, rs.merge, rs.out);
    rs.segForward.Release();
    rs.segReverse.Release();
    rs.segMerged.Release();
  } else {
    rs.segForward.WriteFeatureBlock(rs.locus, rs.szFeaturePrefix, opt.bBrief, rs.merge,
                                    rs.out);
  }

  // Steps 19-20.
  if (opt.bReverse) ReverseComplement(rs.pchSeq);
  if (opt.bShowSeq) WriteSequence(rs.locus, rs.pchSeq, rs.out);

  // Steps 21-22.
  if (opt.bVerbose) WriteLocusStats(rs);
  if (opt.bVerbose && rs.locus.aiKnownCount[KIND_CDS] > 0) WriteAccuracyStats(rs);

  // Steps 23-25: nothing of this locus is carried into the next.
  FreeSiteIndexes(rs);
  rs.merge.CloseFeatureMerge();
  rs.segKnown.Release();
  rs.pchSeq.clear();
  rs.ofsTrans.flush();
  bool bTransOk = static_cast<bool>(rs.ofsTrans);
  rs.ofsTrans.close();
  if (!bTransOk || rs.ofsTrans.fail()) {
    rs.err << "\nCould not write " << TranslationFileName(rs.locus.szName.View()) << "\n";
    throw Fatal{1};
  }
  rs.segForward.Release();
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
    // A list ends at end of file or at its first empty line after the
    // first; only an empty first line is skipped.
    std::string strLine;
    ReadLine(rs.ifsList, strLine);
    do {
      if (std::optional<std::string> name = ListEntryName(strLine)) {
        rs.szFileName.Assign(*name);
        ProcessLocus(rs);
      }
      ReadLine(rs.ifsList, strLine);
    } while (!strLine.empty());
    rs.ifsList.close();
  }
  WriteEndOfRun(rs);
  CheckReportWritten(rs);
}
