// Expected rows of a stats file, for tests that check the dump's text. The
// file in memory has LF line ends, the file on disk CR LF.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::testing {

inline std::vector<std::string> notApplicable(int count) {
  return std::vector<std::string>(static_cast<size_t>(count), "n/a");
}

// One item row as the dump writes it: the line end that begins it, then its
// fields joined by tabs.
inline std::string itemRow(std::string_view lineEnd,
                           std::initializer_list<std::vector<std::string>> groups) {
  std::string row(lineEnd);
  bool first = true;
  for (const std::vector<std::string>& group : groups)
    for (const std::string& field : group) {
      if (!first) row += '\t';
      row += field;
      first = false;
    }
  return row;
}

// The row that begins with `firstField`, from the line end before it up to
// the next line end.
inline std::string rowOf(const std::string& file, std::string_view firstField,
                         std::string_view lineEnd) {
  std::string opening = std::string(lineEnd) + std::string(firstField) + "\t";
  size_t start = file.find(opening);
  if (start == std::string::npos) return "(no row " + std::string(firstField) + ")";
  size_t end = file.find(lineEnd, start + lineEnd.size());
  return file.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace torvane::testing
