// Choosing the reader of an input from its first line, reading a locus in
// whichever format it has, and the entries of a list file.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "seqfile/readers.h"

// Reader chosen for an input from its first line: a line beginning with '>'
// is FASTA whatever it holds; else "LOCUS" anywhere means GenBank, else "ID"
// anywhere EMBL; anything else goes to the FASTA and plain reader.
int16_t DetectFormat(std::string_view svFirstLine);

// Reads the locus of ctx.in in the format its first line names (the input
// is rewound first and by the reader). Writes "Nucleotide number mismatch"
// for a GenBank or EMBL entry whose bases do not match its declared length.
// Returns the format detected (FORMAT_FASTA also for plain sequence).
int16_t ReadLocusAnyFormat(ReadContext& ctx);

// Sequence file named by a list-file line, or none when the line is a
// comment (';' first) or empty: the first token after leading white space.
std::optional<std::string> ListEntryName(std::string_view svLine);

// The entries of a list file, one line at a time: lines starting with ';'
// are comments, an empty first line is skipped, and the first empty line
// after it ends the list.
class ListReader {
 public:
  explicit ListReader(std::istream& in) : in_(in) {}
  // The next entry's name; false at the end of the list.
  bool Next(std::string& strName);

 private:
  std::istream& in_;
  bool bStarted_ = false;
  bool bEnded_ = false;
};
