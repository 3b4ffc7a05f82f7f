// The four input readers, the body reader and the reverse complement.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "seqfile/locus.h"

// What a reader works on. The input must be rewindable: every reader rereads
// it from its beginning (a pipe is read into memory first).
struct ReadContext {
  std::istream& in;
  std::ostream& err;
  Locus& locus;
  std::string& pchSeq;       // filled with the stored bases (lower case)
  int16_t& bVerbose;         // cleared by a bad location or a second EMBL CDS
  std::string_view szFileName;  // names a plain-sequence locus
};

// Each returns 1 when the bases read match the declared length, 2 when they
// do not (the "cNuc = ..." message already written). Afterwards
// locus.lSeqLen == pchSeq.size(), at most kSeqMax.
int16_t ReadGenBank(ReadContext& ctx);
int16_t ReadEMBL(ReadContext& ctx);
int16_t ReadFASTA(ReadContext& ctx);
// Counts the base letters from the current position to the end of the input,
// the first '/' or the first '1' into locus.lSeqLen (the FASTA length).
void CountSeqLen(ReadContext& ctx);

// Reads bases from the current position up to '/' or the end, at most iLimit
// counted, storing at most kSeqMax; counts bases into locus.alBaseCount and
// compares the count with locus.lSeqLen. An X (a masked base) is read as n.
int16_t ReadSequence(ReadContext& ctx, int32_t iLimit);

// Puts the input back to its beginning with its flags cleared. A seek that
// fails writes "\nRead error: <the system's text>\n" to err and ends the
// run with status 1: reading on would analyse the wrong text.
void RewindInput(std::istream& in, std::ostream& err);

char ComplementBase(char ch);
void ReverseComplement(std::string& pchSeq);
