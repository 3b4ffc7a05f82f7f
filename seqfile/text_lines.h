// The header and feature lines of a locus, kept in one buffer.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Lines of text in one string, each followed by '\n' (no line holds one: the
// line reader splits there). A line costs its length and one byte, where a
// std::string per line costs 32 bytes and a heap block for longer lines: for
// files of many short lines, 20 times the input. Read in order (a range-for
// or the whole Text()); indexing walks from the start and serves tests.
class TextLines {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const std::string* pstr, std::size_t iPos) : pstr_(pstr), iPos_(iPos) {}
    std::string_view operator*() const {
      return std::string_view(*pstr_).substr(iPos_, pstr_->find('\n', iPos_) - iPos_);
    }
    const_iterator& operator++() {
      iPos_ = pstr_->find('\n', iPos_) + 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator it = *this;
      ++*this;
      return it;
    }
    // The byte offset of the line in Text().
    std::size_t Offset() const { return iPos_; }
    bool operator==(const const_iterator& it) const { return iPos_ == it.iPos_; }

   private:
    const std::string* pstr_ = nullptr;
    std::size_t iPos_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;

  TextLines() = default;
  TextLines(std::initializer_list<std::string_view> il) { *this = il; }
  TextLines& operator=(std::initializer_list<std::string_view> il);
  TextLines& operator=(const std::vector<std::string>& vstr);

  void push_back(std::string_view svLine) {
    str_.append(svLine);
    str_.push_back('\n');
    ++cLines_;
  }
  void clear() {
    str_.clear();
    cLines_ = 0;
  }
  std::size_t size() const { return cLines_; }
  bool empty() const { return cLines_ == 0; }
  std::string_view back() const;
  std::string_view operator[](std::size_t i) const;
  const_iterator begin() const { return const_iterator(&str_, 0); }
  const_iterator end() const { return const_iterator(&str_, str_.size()); }
  // Every line with its '\n', as the report copies them.
  const std::string& Text() const { return str_; }

  bool operator==(const TextLines& other) const = default;
  friend bool operator==(const TextLines& lines, const std::vector<std::string>& vstr);

 private:
  std::string str_;
  std::size_t cLines_ = 0;
};
