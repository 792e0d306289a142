// What the tool prints at the start of every run, and small helpers for
// comparing and editing the text and bytes of its files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::testing {

inline const std::string kBanner = "\nTorvane V2.4 (Halvor's RMX ;-)\n\n";
inline const std::string kUsage =
    "\nUsage: torvane <executable> <textfile> <[make]|[patch]>\n\n"
    "Use the MAKE option to dump stats to a tab delimited text file.\n"
    "To apply the changes from the textfile, use the PATCH option.\n"
    "Use the CHECK option to see what PATCH would change, without saving.\n";
inline const std::string kGoldRead =
    "V1.12 (JA2 Gold) version of executable detected\n\nReading binary data...";

inline std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
inline std::vector<uint8_t> asBytes(const std::string& text) { return {text.begin(), text.end()}; }

// The pieces between the separators; n separators give n + 1 pieces.
inline std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

inline std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

// A stats file (CR LF line ends) as rows of cells, and back.
using Rows = std::vector<std::vector<std::string>>;
inline Rows rowsOf(const std::string& stats) {
  Rows rows;
  for (const std::string& line : split(stats, "\r\n")) rows.push_back(split(line, "\t"));
  return rows;
}
inline std::string textOf(const Rows& rows) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& row : rows) lines.push_back(join(row, "\t"));
  return join(lines, "\r\n");
}

}  // namespace torvane::testing
