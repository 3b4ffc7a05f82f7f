// An output that appears only when the run succeeds: a temporary file beside
// the target, renamed over it by Commit; standard output for "-".
#pragma once

#include <fstream>
#include <ostream>
#include <string>

class OutputFile {
 public:
  // An empty name opens nothing (Write is then a no-op).
  OutputFile(const std::string& strPath, std::ostream& out, std::ostream& err);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open() const { return pOut_ != nullptr; }
  // Writes the text; a failed write ends the run (Fatal{1}).
  void Write(const std::string& s);
  // Flushes and closes; a failure ends the run. Every output of a run is
  // finished before the first is committed, so a full disk leaves none.
  void Finish();
  // Finishes and renames into place; a failure ends the run.
  void Commit();

 private:
  [[noreturn]] void Fail(const char* pchWhat);
  std::string strPath_;
  std::string strTemp_;
  std::ofstream ofs_;
  std::ostream* pOut_ = nullptr;
  std::ostream& err_;
  bool bFinished_ = false;
  bool bDone_ = false;
};
