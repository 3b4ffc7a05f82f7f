// Output files on a POSIX system: created without following a symbolic link
// and written through a stream that owns the file descriptor.
#pragma once

#include <array>
#include <ios>
#include <ostream>
#include <streambuf>
#include <string>

// Stream buffer over a descriptor opened for writing. A write that fails
// makes overflow and sync fail, so the stream records it in its state as an
// ofstream does.
class FdOutBuf : public std::streambuf {
 public:
  FdOutBuf();
  ~FdOutBuf() override;
  FdOutBuf(const FdOutBuf&) = delete;
  FdOutBuf& operator=(const FdOutBuf&) = delete;

  // Creates or opens strName for writing, truncated or appended to; a name
  // that is a symbolic link is refused. False when it cannot be opened.
  bool Open(const std::string& strName, bool bAppend);
  bool IsOpen() const { return fd_ >= 0; }
  // Writes what is buffered and closes; false when either failed or the
  // buffer was not open.
  bool Close();

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  bool WriteBuffered();

  int fd_ = -1;
  bool bFailed_ = false;  // a write failed: later output goes nowhere
  std::array<char, 8192> achBuf_{};
};

// An output file with the part of std::ofstream's interface the run uses.
// Unlike an ofstream it never follows a symbolic link planted at its name,
// so a run in a shared directory cannot be made to truncate a file
// elsewhere. Until opened, every write fails (and goes nowhere).
class OutputFile : public std::ostream {
 public:
  OutputFile();
  // std::ios::app appends; anything else truncates. Clears the state on
  // success, sets failbit on failure (also when already open).
  void open(const std::string& strName, std::ios::openmode mode = std::ios::out | std::ios::trunc);
  bool is_open() const { return buf_.IsOpen(); }
  // Sets failbit when the final write or the close fails.
  void close();

 private:
  FdOutBuf buf_;
};
