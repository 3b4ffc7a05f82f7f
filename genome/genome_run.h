// peltari-genome as a library call: the options, the engine it runs over
// and the run itself, so tests drive whole runs into string streams.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/gene_assembly.h"
#include "analysis/gene_model.h"
#include "genome/gff_writer.h"

struct Parameters;

struct GenomeOptions {
  std::vector<std::string> vFiles;
  std::string strOut = "-";
  AnnotationFormat format = AnnotationFormat::kGff3;
  std::string strProteins;  // empty: none
  std::string strCds;
  bool bForward = true;
  bool bReverse = true;
  bool bSoftmask = false;
  bool bQuiet = false;
  int cThreads = 0;  // 0: every core
  std::optional<std::string> strParams;
  // Window length and overlap, and the candidate margin; only tests change them.
  int32_t lWindow = 0;
  int32_t lOverlap = 0;
  int32_t lContext = 0;
  // Block core and margin of long records' assembly (genome/blocks.h): a
  // core of 0 and a margin below 0 are the defaults; a core below 0
  // assembles every record whole. Tests and comparisons change them.
  int64_t lBlockCore = 0;
  int64_t lBlockMargin = -1;
  bool bBlockStats = false;  // a line per multi-block record on err
};

// What a run calls per window and per record. Both must be safe to call from
// several threads at once.
struct GenomeEngine {
  // Candidates of a window's text (lower case, at most 32767 bases), in its
  // forward coordinates; messages to err. The run keeps only those that
  // begin within starts (the window's OwnedStarts): an engine need not
  // search for the others.
  std::function<std::vector<ExonCandidate>(const std::string& pchSeq, bool bForward,
                                           bool bReverse, const CandidateStarts& starts,
                                           std::ostream& err)>
      fnCandidates;
  // What the assembler reads of the kept candidates of a window,
  // vFound[viKept[0]], vFound[viKept[1]], ... (in the record's coordinates
  // and order), in NodeBefore order: made in the window's job, once per
  // candidate, so that the record's blocks gather these small values and
  // not candidates.
  std::function<std::vector<AssemblyNode>(const std::vector<ExonCandidate>& vFound,
                                          const std::vector<uint32_t>& viKept,
                                          const std::string& pchRecordSeq)>
      fnNodes;
  // Gene models of a record from its windows' nodes merged (a long record's:
  // those of one block, see genome/blocks.h), in its coordinates.
  std::function<std::vector<GeneModel>(const std::vector<AssemblyNode>& vNodes,
                                       const std::string& pchRecordSeq)>
      fnAssemble;
  // Bases on each side of a candidate that fnCandidates reads (see
  // genome/windows.h); 0: kContext.
  int32_t lContext = 0;
};

// The engine over the library's assembler with params (which outlive it).
GenomeEngine LibraryEngine(const Parameters& params);

// Parses the command line (without the program name). Returns nullopt after
// --help or --version was written to out; a usage error writes its message
// to err and throws Fatal{2}.
std::optional<GenomeOptions> ParseGenomeOptions(const std::vector<std::string>& vArgs,
                                                std::ostream& out, std::ostream& err);

// The whole run over an engine; output to opt.strOut ("-": out). Returns 0, or
// throws Fatal after the message on err; a failed run leaves no output file.
int RunGenome(const GenomeOptions& opt, const GenomeEngine& engine, std::ostream& out,
              std::ostream& err);

// The program: options, parameters, run. Every failure is a message on err
// and a non-zero status.
int GenomeMain(const std::vector<std::string>& vArgs, std::ostream& out, std::ostream& err);

extern const char* const kGenomeUsage;
