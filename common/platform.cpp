// Output files opened with open(2), O_NOFOLLOW refusing a symbolic link.
#include "common/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Gathers output in a fixed buffer and passes it to write(2) when the buffer fills, on a flush or
// on close. OutputFile routes stream calls here and turns failed opens and closes into failbit.
// After a failed write, bFailed_ discards further output until a new Open succeeds.
FdOutBuf::FdOutBuf() { setp(nullptr, nullptr); }

FdOutBuf::~FdOutBuf() { Close(); }

bool FdOutBuf::Open(const std::string& strName, bool bAppend) {
  if (fd_ >= 0) return false;
  const int iFlags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(strName.c_str(), iFlags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  bFailed_ = false;
  setp(achBuf_.data(), achBuf_.data() + achBuf_.size());
  return true;
}

bool FdOutBuf::WriteBuffered() {
  const char* pch = pbase();
  const char* pchEnd = pptr();
  while (!bFailed_ && pch < pchEnd) {
    // A write may take fewer bytes than asked: if 5000 of 8192 go out, the next turn asks for
    // 3192.
    ssize_t cWritten = ::write(fd_, pch, static_cast<std::size_t>(pchEnd - pch));
    if (cWritten < 0 && errno == EINTR) continue;
    if (cWritten <= 0) {
      bFailed_ = true;
      break;
    }
    pch += cWritten;
  }
  setp(achBuf_.data(), achBuf_.data() + achBuf_.size());
  return !bFailed_;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type ch) {
  if (fd_ < 0 || !WriteBuffered()) return traits_type::eof();
  // An eof argument asks only for a flush, so success must return something other than eof.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int FdOutBuf::sync() { return fd_ >= 0 && WriteBuffered() ? 0 : -1; }

bool FdOutBuf::Close() {
  if (fd_ < 0) return false;
  bool bOk = WriteBuffered();
  // The descriptor is released whatever close reports; retrying after
  // EINTR could close a descriptor opened meanwhile by someone else.
  if (::close(fd_) != 0) bOk = false;
  fd_ = -1;
  // With no put area, later characters go to overflow, which fails while fd_ is negative.
  setp(nullptr, nullptr);
  return bOk;
}

// The base is built before buf_, so the buffer is attached in the body; rdbuf also clears the
// badbit left by the null pointer.
OutputFile::OutputFile() : std::ostream(nullptr) { rdbuf(&buf_); }

void OutputFile::open(const std::string& strName, std::ios::openmode mode) {
  if (buf_.Open(strName, (mode & std::ios::app) != 0))
    clear();
  else
    setstate(std::ios::failbit);
}

void OutputFile::close() {
  if (!buf_.Close()) setstate(std::ios::failbit);
}
