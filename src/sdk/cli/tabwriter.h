// Column alignment of help pages: cells end with a tab, and each column of a
// block of consecutive lines is padded to its widest cell plus two blanks.
#pragma once

#include <string>
#include <string_view>

namespace sdk::cli {

// Lays out tab-separated text in columns. A column block is a run of
// consecutive lines that have a cell in that column; the last cell of a line
// is not part of any column. Widths count UTF-8 characters.
std::string AlignColumns(std::string_view text);

}  // namespace sdk::cli
