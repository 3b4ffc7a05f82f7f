// Temporary files made with mkstemp in the target's directory, so that the
// rename is atomic and a failed run leaves no partial output.
#include "genome/output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/basics.h"

OutputFile::OutputFile(const std::string& strPath, std::ostream& out, std::ostream& err)
    : strPath_(strPath), err_(err) {
  if (strPath.empty()) return;
  if (strPath == "-") {
    pOut_ = &out;
    return;
  }
  // A device or a pipe is written as it is: it cannot be renamed over.
  struct stat st {};
  if (stat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      Fail("cannot create");
    }
    ofs_.open(strPath, std::ios::binary);
    if (!ofs_) Fail("cannot create");
    pOut_ = &ofs_;
    return;
  }
  std::string strTemplate = strPath + ".tmpXXXXXX";
  std::vector<char> vName(strTemplate.begin(), strTemplate.end());
  vName.push_back('\0');
  errno = 0;
  int fd = mkstemp(vName.data());
  if (fd < 0) Fail("cannot create");
  // mkstemp makes the file private; the output gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  strTemp_ = vName.data();
  ofs_.open(strTemp_, std::ios::binary | std::ios::trunc);
  if (!ofs_) Fail("cannot create");
  pOut_ = &ofs_;
}

OutputFile::~OutputFile() {
  if (!strTemp_.empty() && !bDone_) std::remove(strTemp_.c_str());
}

void OutputFile::Fail(const char* pchWhat) {
  err_ << "peltari-genome: " << strPath_ << ": " << pchWhat;
  if (errno) err_ << ": " << std::strerror(errno);
  err_ << '\n';
  throw Fatal{1};
}

void OutputFile::Write(const std::string& s) {
  if (!pOut_ || s.empty()) return;
  errno = 0;
  pOut_->write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!*pOut_) Fail("cannot write");
}

void OutputFile::Finish() {
  if (!pOut_ || bFinished_) return;
  errno = 0;
  pOut_->flush();
  if (!*pOut_) Fail("cannot write");
  if (ofs_.is_open()) {
    ofs_.close();
    if (!ofs_) Fail("cannot write");
  }
  bFinished_ = true;
}

void OutputFile::Commit() {
  if (!pOut_ || bDone_) return;
  Finish();
  errno = 0;
  if (!strTemp_.empty() && std::rename(strTemp_.c_str(), strPath_.c_str()) != 0)
    Fail("cannot rename the output into place");
  bDone_ = true;
}
