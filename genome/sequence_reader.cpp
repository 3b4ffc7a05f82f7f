// The genome reader: one loop over the lines of a BGZF stream (which reads
// plain, gzip and bgzip alike), the format told by the first line.
#include "genome/sequence_reader.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/kstring.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/basics.h"

namespace {

bool StartsWith(const std::string& s, const char* pchPrefix) {
  return s.rfind(pchPrefix, 0) == 0;
}

// The first word after a keyword, or the whole rest when there is no blank.
std::string FirstWord(const std::string& s, std::size_t iFrom) {
  std::size_t i = s.find_first_not_of(" \t", iFrom);
  if (i == std::string::npos) return {};
  std::size_t j = s.find_first_of(" \t;", i);
  return s.substr(i, j == std::string::npos ? std::string::npos : j - i);
}

}  // namespace

bool IsSequenceLetter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' || ch == '*' ||
         ch == '.';
}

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

// The next line into strLine_, without its line end; false at the end. A
// damaged compressed stream, a read error and a NUL byte end the run.
bool GenomeReader::GetLine() {
  if (bHaveLine_) {
    bHaveLine_ = false;
    return true;
  }
  if (bEof_) return false;
  kstring_t ks = KS_INITIALIZE;
  int iRet = bgzf_getline(fp_, '\n', &ks);
  if (iRet >= 0) {
    strLine_.assign(ks.s ? ks.s : "", ks.l);
    ks_free(&ks);
    ++lLine_;
    if (!strLine_.empty() && strLine_.back() == '\r') strLine_.pop_back();
    if (strLine_.find('\0') != std::string::npos) {
      strLine_.clear();
      Fail("binary data, not a sequence file", "");
    }
    return true;
  }
  ks_free(&ks);
  bEof_ = true;
  ++lLine_;
  if (iRet < -1) Fail("damaged or truncated file (read or decompression error)", "");
  return false;
}

// Letters of one body line: FASTA lines hold letters only (blanks allowed);
// GenBank and EMBL lines also position numbers. Anything else is junk.
void GenomeReader::AppendBody(GenomeRecord& rec, bool bFasta) {
  for (char ch : strLine_) {
    if (IsSequenceLetter(ch)) {
      rec.strSeq.push_back(ch);
    } else if (ch == ' ' || ch == '\t' || (!bFasta && ch >= '0' && ch <= '9')) {
      continue;
    } else {
      unsigned char uch = static_cast<unsigned char>(ch);
      std::string strWhat = "character ";
      if (uch < 32 || uch >= 127)
        strWhat += "of code " + std::to_string(uch);
      else
        strWhat += std::string("'") + ch + "'";
      Fail(strWhat + " in the sequence (binary data?)", rec.strName);
    }
  }
}

void GenomeReader::ReportGrowth(const GenomeRecord& rec) {
  if (!pfnGrown_ || rec.strSeq.size() < lReported_ + kGrowStep) return;
  lReported_ = rec.strSeq.size();
  (*pfnGrown_)(rec);
}

bool GenomeReader::Next(GenomeRecord& rec, const Grown& fnGrown) {
  pfnGrown_ = fnGrown ? &fnGrown : nullptr;
  lReported_ = 0;
  rec.strName.clear();
  rec.strSeq.clear();
  rec.bCaseMasks = false;
  if (format_ == Format::kUnknown) {
    while (GetLine()) {
      if (strLine_.find_first_not_of(" \t") == std::string::npos) continue;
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
    if (strLine_.find_first_not_of(" \t") == std::string::npos) continue;
    if (strLine_[0] != '>') Fail("sequence before the first '>' title line", "");
    bTitle = true;
  }
  if (!bTitle) return false;
  rec.lLine = lLine_;
  rec.bCaseMasks = true;
  rec.strName = FirstWord(strLine_, 1);
  if (rec.strName.empty()) Fail("title line without a name", "");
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
    if (strLine_.find_first_not_of(" \t") == std::string::npos) continue;
    if (!StartsWith(strLine_, bGenBank ? "LOCUS" : "ID "))
      Fail(bGenBank ? "expected a LOCUS line" : "expected an ID line", "");
    bTitle = true;
  }
  if (!bTitle) return false;
  rec.lLine = lLine_;
  rec.strName = FirstWord(strLine_, bGenBank ? 5 : 2);
  if (rec.strName.empty()) Fail("entry without a name", "");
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
