// The genome reader: one loop over the lines of a BGZF stream (which reads
// plain, gzip and bgzip alike), the format told by the first line.
#include "genome/sequence_reader.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/basics.h"

namespace {

bool StartsWith(std::string_view s, const char* pchPrefix) { return s.starts_with(pchPrefix); }

// The first word after a keyword, up to a blank or one of pchEnds, or the
// whole rest.
std::string FirstWord(std::string_view s, std::size_t iFrom, const char* pchEnds = " \t") {
  const std::size_t i = s.find_first_not_of(" \t", iFrom);
  if (i == std::string_view::npos) return {};
  return std::string(s.substr(i, s.find_first_of(pchEnds, i) - i));
}

// A letter or a gap sign, without branches: ch | 0x20 maps exactly the two
// cases of a letter to its lower case.
constexpr bool IsLetterOrGap(char ch) {
  const auto u = static_cast<unsigned char>(ch);
  return static_cast<unsigned char>((u | 0x20) - 'a') < 26 || u == '-' || u == '*' || u == '.';
}

// Whether every byte of sv is one: one pass, which the compiler makes wide.
bool AllLetters(std::string_view sv) {
  unsigned uBad = 0;
  for (char ch : sv) uBad |= !IsLetterOrGap(ch);
  return uBad == 0;
}

}  // namespace

bool IsSequenceLetter(char ch) { return IsLetterOrGap(ch); }

GenomeReader::GenomeReader(const std::string& strPath, std::ostream& err)
    : strPath_(strPath == "-" ? "(standard input)" : strPath), err_(err) {
  errno = 0;
  fp_ = strPath == "-" ? bgzf_dopen(dup(STDIN_FILENO), "r") : bgzf_open(strPath.c_str(), "r");
  if (!fp_) {
    err_ << "peltari-genome: " << strPath_ << ": cannot open: "
         << (errno ? std::strerror(errno) : "not readable") << '\n';
    throw Fatal{1};
  }
}

GenomeReader::~GenomeReader() {
  if (fp_) bgzf_close(fp_);
}

int64_t GenomeReader::BytesRead() const { return fp_ && fp_->fp ? htell(fp_->fp) : 0; }

void GenomeReader::Fail(const std::string& strWhat, const std::string& strRecord) {
  err_ << "peltari-genome: " << strPath_ << ':' << lLine_ << ": ";
  if (!strRecord.empty()) err_ << "record " << strRecord << ": ";
  err_ << strWhat << '\n';
  throw Fatal{1};
}

void GenomeReader::FailReading(const std::string& strWhat) {
  Fail(strWhat, pReading_ ? pReading_->strName : std::string());
}

// More of the stream after the bytes not yet cut into lines, which move to
// the front first. One read never goes past the current compressed block,
// so a damaged block ends the run after the lines before it, at the line
// being read. False at the end of the stream.
bool GenomeReader::ReadMore() {
  if (iLine_ > 0) {
    std::memmove(vBuf_.data(), vBuf_.data() + iLine_, iFill_ - iLine_);
    iFill_ -= iLine_;
    iLine_ = 0;
  }
  // A block used up: one byte reads the next one (and only that one).
  const std::size_t cbWant = fp_->block_offset < fp_->block_length
                                 ? static_cast<std::size_t>(fp_->block_length - fp_->block_offset)
                                 : 1;
  if (vBuf_.size() < iFill_ + cbWant)
    vBuf_.resize(std::max({iFill_ + cbWant, 2 * vBuf_.size(), kReadChunk}));
  const ssize_t cbRead = bgzf_read(fp_, vBuf_.data() + iFill_, cbWant);
  if (cbRead < 0) {
    bEof_ = true;
    ++lLine_;
    FailReading("damaged or truncated file (read or decompression error)");
  }
  iFill_ += static_cast<std::size_t>(cbRead);
  return cbRead > 0;
}

// The next line into strLine_, without its line end ("\n", "\r\n" or
// "\r\r\n"); false at the end. A damaged compressed stream, a read error and
// a NUL byte end the run. The line stays in vBuf_ until the next read.
bool GenomeReader::GetLine() {
  if (bHaveLine_) {
    bHaveLine_ = false;
    return true;
  }
  if (bEof_) return false;
  for (std::size_t cbScanned = 0;;) {
    const char* pchFrom = vBuf_.data() + iLine_;
    const std::size_t cbHeld = iFill_ - iLine_;
    const void* pNewline =
        cbHeld > cbScanned ? std::memchr(pchFrom + cbScanned, '\n', cbHeld - cbScanned) : nullptr;
    if (pNewline) {
      const std::size_t cbLine = static_cast<std::size_t>(static_cast<const char*>(pNewline) - pchFrom);
      strLine_ = std::string_view(pchFrom, cbLine);
      iLine_ += cbLine + 1;
      break;
    }
    cbScanned = cbHeld;
    if (!ReadMore()) {
      if (iLine_ == iFill_) {
        strLine_ = {};
        bEof_ = true;
        ++lLine_;
        return false;
      }
      strLine_ = std::string_view(vBuf_.data() + iLine_, iFill_ - iLine_);
      iLine_ = iFill_;
      break;
    }
  }
  ++lLine_;
  for (int k = 0; k < 2 && !strLine_.empty() && strLine_.back() == '\r'; ++k)
    strLine_.remove_suffix(1);
  if (std::memchr(strLine_.data(), '\0', strLine_.size())) {
    strLine_ = {};
    FailReading("binary data, not a sequence file");
  }
  return true;
}

// Letters of one body line: FASTA lines hold letters only (blanks allowed);
// GenBank and EMBL lines also position numbers. Anything else is junk.
// Letters go in runs: a FASTA line is one.
void GenomeReader::AppendBody(GenomeRecord& rec, bool bFasta) {
  if (AllLetters(strLine_)) {
    rec.strSeq.append(strLine_);
    return;
  }
  const char* p = strLine_.data();
  const char* const pEnd = p + strLine_.size();
  while (p < pEnd) {
    const char* q = p;
    while (q < pEnd && IsLetterOrGap(*q)) ++q;
    rec.strSeq.append(p, q);
    if (q == pEnd) return;
    const char ch = *q;
    p = q + 1;
    if (ch == ' ' || ch == '\t' || (!bFasta && ch >= '0' && ch <= '9')) continue;
    const unsigned char uch = static_cast<unsigned char>(ch);
    std::string strWhat = "character ";
    if (uch < 32 || uch >= 127)
      strWhat += "of code " + std::to_string(uch);
    else
      strWhat += std::string("'") + ch + "'";
    Fail(strWhat + " in the sequence (binary data?)", rec.strName);
  }
}

void GenomeReader::ReportGrowth(const GenomeRecord& rec) {
  if (!pfnGrown_ || rec.strSeq.size() < lReported_ + kGrowStep) return;
  lReported_ = rec.strSeq.size();
  (*pfnGrown_)(rec);
}

bool GenomeReader::Next(GenomeRecord& rec, const Grown& fnGrown) {
  pfnGrown_ = fnGrown ? &fnGrown : nullptr;
  pReading_ = nullptr;
  lReported_ = 0;
  rec.strName.clear();
  rec.strSeq.clear();
  rec.bCaseMasks = false;
  if (format_ == Format::kUnknown) {
    while (GetLine()) {
      if (strLine_.find_first_not_of(" \t") == std::string_view::npos) continue;
      if (strLine_[0] == '>')
        format_ = Format::kFasta;
      else if (StartsWith(strLine_, "LOCUS"))
        format_ = Format::kGenBank;
      else if (StartsWith(strLine_, "ID "))
        format_ = Format::kEmbl;
      else
        Fail("not a FASTA, GenBank or EMBL file (no '>', LOCUS or ID line first)", "");
      bHaveLine_ = true;
      break;
    }
    if (format_ == Format::kUnknown) Fail("no records (empty file)", "");
  }
  return format_ == Format::kFasta ? NextFasta(rec) : NextFlat(rec);
}

bool GenomeReader::NextFasta(GenomeRecord& rec) {
  bool bTitle = false;
  while (!bTitle && GetLine()) {
    if (strLine_.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (strLine_[0] != '>') Fail("sequence before the first '>' title line", "");
    bTitle = true;
  }
  if (!bTitle) return false;
  rec.lLine = lLine_;
  rec.bCaseMasks = true;
  // A FASTA name is all up to the first blank, as indexes of the file
  // (samtools faidx) name the record.
  rec.strName = FirstWord(strLine_, 1);
  if (rec.strName.empty()) Fail("title line without a name", "");
  pReading_ = &rec;
  while (GetLine()) {
    if (!strLine_.empty() && strLine_[0] == '>') {
      bHaveLine_ = true;
      break;
    }
    AppendBody(rec, true);
    ReportGrowth(rec);
  }
  if (rec.strSeq.empty()) {
    lLine_ = rec.lLine;
    Fail("no sequence", rec.strName);
  }
  // Growth leaves up to as much again unused; a record is held to its end.
  rec.strSeq.shrink_to_fit();
  return true;
}

// GenBank (LOCUS ... ORIGIN ... //) and EMBL (ID ... SQ ... //) entries.
bool GenomeReader::NextFlat(GenomeRecord& rec) {
  const bool bGenBank = format_ == Format::kGenBank;
  bool bTitle = false;
  while (!bTitle && GetLine()) {
    if (strLine_.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (!StartsWith(strLine_, bGenBank ? "LOCUS" : "ID "))
      Fail(bGenBank ? "expected a LOCUS line" : "expected an ID line", "");
    bTitle = true;
  }
  if (!bTitle) return false;
  rec.lLine = lLine_;
  // An EMBL ID line ends its name with ';' ("ID   X56734; SV 1; ...").
  rec.strName = bGenBank ? FirstWord(strLine_, 5) : FirstWord(strLine_, 2, " \t;");
  if (rec.strName.empty()) Fail("entry without a name", "");
  pReading_ = &rec;
  bool bBody = false;
  bool bEnded = false;
  while (GetLine()) {
    if (StartsWith(strLine_, "//")) {
      bEnded = true;
      break;
    }
    if (!bBody) {
      bBody = bGenBank ? StartsWith(strLine_, "ORIGIN") : StartsWith(strLine_, "SQ");
      continue;
    }
    AppendBody(rec, false);
    ReportGrowth(rec);
  }
  if (!bEnded) Fail("entry not ended by //", rec.strName);
  if (rec.strSeq.empty()) {
    lLine_ = rec.lLine;
    Fail("no sequence", rec.strName);
  }
  // Growth leaves up to as much again unused; a record is held to its end.
  rec.strSeq.shrink_to_fit();
  return true;
}
