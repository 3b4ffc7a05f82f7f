// Lines of text in one buffer: assignment, comparison and indexing.
#include "seqfile/text_lines.h"

// Rebuilds, reads and compares newline-terminated lines kept in one string. Both assignments empty
// the buffer and then go through push_back, so the text and the line count stay in step.
TextLines& TextLines::operator=(std::initializer_list<std::string_view> il) {
  clear();
  for (std::string_view sv : il) push_back(sv);
  return *this;
}

TextLines& TextLines::operator=(const std::vector<std::string>& vstr) {
  clear();
  for (const std::string& str : vstr) push_back(str);
  return *this;
}

std::string_view TextLines::back() const {
  if (str_.empty()) return {};
  // The search starts before the final '\n': for the six bytes ab\ncd\n it starts at 4, finds 2
  // and yields cd. With a lone '\n' the start wraps round, hence the reset below.
  std::size_t iStart = str_.rfind('\n', str_.size() - 2);
  iStart = iStart == std::string::npos ? 0 : iStart + 1;
  if (str_.size() == 1) iStart = 0;
  return std::string_view(str_).substr(iStart, str_.size() - 1 - iStart);
}

std::string_view TextLines::operator[](std::size_t i) const {
  const_iterator it = begin();
  for (std::size_t k = 0; k < i && it != end(); ++k) ++it;
  return it == end() ? std::string_view() : *it;
}

bool operator==(const TextLines& lines, const std::vector<std::string>& vstr) {
  if (lines.size() != vstr.size()) return false;
  auto it = lines.begin();
  // The equal counts checked above keep it short of end() at each dereference.
  for (const std::string& str : vstr) {
    if (*it != str) return false;
    ++it;
  }
  return true;
}
