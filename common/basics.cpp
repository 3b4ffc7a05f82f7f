// Line reading and keyword matching shared by every reader.
#include "common/basics.h"

#include <cctype>
#include <filesystem>
#include <system_error>

// Opens input files and splits them into bounded lines, with a prefix test for their keywords.
// Streams are opened in binary, so carriage returns reach ReadLine, which drops them itself.
bool OpenForReading(std::ifstream& ifs, const std::string& strName) {
  ifs.close();
  // Closing a stream that was not open sets failbit, so the state is cleared after the close.
  ifs.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(strName, ec)) return false;
  ifs.open(strName, std::ios::in | std::ios::binary);
  return ifs.is_open();
}

bool ReadLine(std::istream& in, std::string& strLine, std::size_t cMax) {
  strLine.clear();
  std::streambuf* sb = in.rdbuf();
  if (!in.good() || sb == nullptr) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  bool bAny = false;
  while (true) {
    int ch = sb->sbumpc();
    if (ch == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without a break still returns true, with eofbit alone set; the next call then
      // fails at the good() test.
      if (!bAny) in.setstate(std::ios::failbit);
      break;
    }
    bAny = true;
    if (ch == '\n') break;
    strLine.push_back(static_cast<char>(ch));
    // With cMax 3, "abc\r\n" is one line, while "abcd" gives "abc", then "d".
    if (strLine.size() == cMax) {
      // A break right after the last piece belongs to it, not to a new line.
      if (sb->sgetc() == '\r') sb->sbumpc();
      if (sb->sgetc() == '\n') sb->sbumpc();
      break;
    }
  }
  if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
  return bAny;
}

bool StartsWithNoCase(std::string_view svText, std::string_view svPrefix) {
  if (svText.size() < svPrefix.size()) return false;
  for (std::size_t i = 0; i < svPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(svText[i])) !=
        std::tolower(static_cast<unsigned char>(svPrefix[i])))
      return false;
  }
  return true;
}
