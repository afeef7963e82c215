/*
 * Splits text into lines of tab-ended cells and pads the cells so that neighbouring lines line up.
 * AlignColumns cuts the text into views of the caller's string, then Layout::format recurses one
 * column at a time. The widths vector serves as a stack of the columns settled so far, and
 * writeLines emits a run of lines once these are known.
 */
#include "sdk/cli/tabwriter.h"

#include <algorithm>
#include <vector>

namespace sdk::cli {
namespace {

constexpr std::size_t kMinWidth = 1;
constexpr std::size_t kPadding = 2;

using Line = std::vector<std::string_view>;

std::size_t characters(std::string_view cell) {
  return static_cast<std::size_t>(
      std::count_if(cell.begin(), cell.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Layout {
  const std::vector<Line>& lines;
  std::vector<std::size_t> widths;
  std::string out;

  void writeLines(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Line& line = lines[i];
      for (std::size_t j = 0; j < line.size(); ++j) {
        out += line[j];
        // Cannot go below zero: each width on the stack was taken over these same lines, as the
        // widest cell plus kPadding.
        if (j < widths.size()) out.append(widths[j] - characters(line[j]), ' ');
      }
      if (i + 1 < lines.size()) out += '\n';
    }
  }

  // Formats lines [line0, line1) given the widths of the columns left of the current one.
  void format(std::size_t line0, std::size_t line1) {
    const std::size_t column = widths.size();
    for (std::size_t current = line0; current < line1; ++current) {
      if (column + 1 >= lines[current].size()) continue;
      writeLines(line0, current);
      line0 = current;
      std::size_t width = kMinWidth;
      for (; current < line1 && column + 1 < lines[current].size(); ++current) {
        width = std::max(width, characters(lines[current][column]) + kPadding);
      }
      widths.push_back(width);
      format(line0, current);
      widths.pop_back();
      line0 = current;
      // Otherwise current is a line without this column; the loop may step past it, because line0
      // keeps it for the next writeLines.
      if (current == line1) break;
    }
    writeLines(line0, line1);
  }
};

}  // namespace

std::string AlignColumns(std::string_view text) {
  std::vector<Line> lines(1);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t' || text[i] == '\n') {
      lines.back().push_back(text.substr(start, i - start));
      start = i + 1;
      if (text[i] == '\n') lines.emplace_back();
    }
  }
  lines.back().push_back(text.substr(start));
  Layout layout{lines, {}, {}};
  layout.format(0, lines.size());
  return std::move(layout.out);
}

}  // namespace sdk::cli
