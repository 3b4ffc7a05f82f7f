// Records of genome files, one at a time: FASTA and multi-FASTA (plain, gzip
// or bgzip, through htslib's BGZF reader), GenBank and EMBL entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct BGZF;

// One record as the file holds it: its letters in their own case, one per
// position, so that positions are the file's own.
struct GenomeRecord {
  std::string strName;  // the title's first word, the LOCUS or ID name
  std::string strSeq;   // letters (and '-', '*', '.') as read; no blanks or digits
  int64_t lLine = 0;    // line of the record's title in its file
  // FASTA only: there case is soft-masking; GenBank and EMBL write every
  // base in lower case.
  bool bCaseMasks = false;
};

// Reads the records of one file ("-": standard input). Every failure writes
// "peltari-genome: FILE:LINE: record NAME: what" to err and throws Fatal{1}.
class GenomeReader {
 public:
  GenomeReader(const std::string& strPath, std::ostream& err);
  ~GenomeReader();
  GenomeReader(const GenomeReader&) = delete;
  GenomeReader& operator=(const GenomeReader&) = delete;

  // Called while a record is read with its letters so far, each time at
  // least kGrowStep more have come.
  using Grown = std::function<void(const GenomeRecord& rec)>;
  static constexpr std::size_t kGrowStep = 4096;

  // The next record into rec; false at the end of the file.
  bool Next(GenomeRecord& rec, const Grown& fnGrown = {});
  // Compressed bytes read so far, for progress.
  int64_t BytesRead() const;
  // The file as messages name it.
  const std::string& Shown() const { return strPath_; }

 private:
  enum class Format { kUnknown, kFasta, kGenBank, kEmbl };
  bool ReadMore();
  bool GetLine();
  [[noreturn]] void Fail(const std::string& strWhat, const std::string& strRecord);
  // A failure of the stream itself, named by the record it cut short.
  [[noreturn]] void FailReading(const std::string& strWhat);
  void AppendBody(GenomeRecord& rec, bool bFasta);
  void ReportGrowth(const GenomeRecord& rec);
  bool NextFasta(GenomeRecord& rec);
  bool NextFlat(GenomeRecord& rec);

  std::string strPath_;
  std::ostream& err_;
  BGZF* fp_ = nullptr;
  static constexpr std::size_t kReadChunk = std::size_t{1} << 16;
  std::vector<char> vBuf_;    // stream bytes; [iLine_, iFill_) not yet cut into lines
  std::size_t iLine_ = 0;
  std::size_t iFill_ = 0;
  std::string_view strLine_;  // the current line, in vBuf_
  bool bHaveLine_ = false;  // strLine_ holds a line not yet consumed
  bool bEof_ = false;
  int64_t lLine_ = 0;
  Format format_ = Format::kUnknown;
  const GenomeRecord* pReading_ = nullptr;  // the record being read, once named
  const Grown* pfnGrown_ = nullptr;  // the current Next call's
  std::size_t lReported_ = 0;        // letters at the last report
};

// Letters and the gap signs '-', '*', '.': each takes one position.
bool IsSequenceLetter(char ch);
