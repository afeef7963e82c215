#include "sdk/terminal/table.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>

#include "sdk/format/utf8.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {
namespace {

// The text is written out in pieces of about this size.
constexpr std::size_t kOutputPiece = std::size_t{64} << 10;
// The texts of the cells are kept in blocks of at least this size.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Rows are kept compactly, as a long listing has many: the texts of the cells
// in a few large blocks, and where each row's cells begin.
class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers)
      : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

  // Cells hold API data: control characters, line feeds and tabs included, are shown escaped.
  void Add(std::vector<std::string> cells) override {
    if (!order_.empty()) order_.push_back(rows_.size());  // after the rows sorted so far
    // A row is written into one block; escaping makes a byte four characters at most.
    std::size_t bound = 0;
    for (const auto& cell : cells) bound += 4 * cell.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bound) {
      blocks_.emplace_back().reserve(std::max(kBlock, bound));
    }
    std::string& block = blocks_.back();
    rows_.push_back({blocks_.size() - 1, block.size(), cellEnds_.size()});
    for (const auto& cell : cells) {
      const std::size_t start = block.size();
      AppendEscapedControls(block, cell, Lines::Escape);
      cellEnds_.push_back(block.size());
      const std::size_t i = cellEnds_.size() - 1 - rows_.back().firstCell;
      if (i < maxSizes_.size()) {
        maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(std::string_view(block).substr(start)));
      }
    }
  }

  void SortRows(const std::function<bool(std::size_t, std::size_t)>& less) override {
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(), less);
  }

  void Print() override {
    for (std::size_t i = 0; i < headers_.size(); ++i) maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(headers_[i]));
    std::string text;
    if (!headerPrinted_) {
      std::vector<std::string_view> cells(headers_.begin(), headers_.end());
      AppendLine(text, cells, Colored::All);
      headerPrinted_ = true;
    }
    std::vector<std::string_view> cells;
    for (std::size_t k = 0; k < rows_.size(); ++k) {
      RowCells(order_.empty() ? k : order_[k], cells);
      AppendLine(text, cells, Colored::First);
      if (text.size() >= kOutputPiece) {
        writer_ << text;
        text.clear();
      }
    }
    rows_.clear();
    order_.clear();
    cellEnds_.clear();
    blocks_.clear();
    writer_ << text << std::flush;
  }

 private:
  struct Row {
    std::size_t block;
    std::size_t textStart;  // in its block
    std::size_t firstCell;
  };
  enum class Colored { All, First };

  void RowCells(std::size_t row, std::vector<std::string_view>& cells) const {
    cells.clear();
    const std::size_t endCell = row + 1 < rows_.size() ? rows_[row + 1].firstCell : cellEnds_.size();
    const std::string_view block = blocks_[rows_[row].block];
    std::size_t start = rows_[row].textStart;
    for (std::size_t c = rows_[row].firstCell; c < endCell; ++c) {
      cells.push_back(block.substr(start, cellEnds_[c] - start));
      start = cellEnds_[c];
    }
  }

  // The header cells are coloured as headers; of a row, the first cell is.
  void AppendLine(std::string& text, const std::vector<std::string_view>& cells, Colored colored) const {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (colored == Colored::All) {
        text += HeaderColor(cells[i]);
      } else if (i == 0) {
        text += TableContentHeaderColor(cells[i]);
      } else {
        text += cells[i];
      }
      // Cells beyond the headers are written like the last column, unpadded.
      if (i + 1 < maxSizes_.size()) {
        const std::size_t width = DisplayWidth(cells[i]);
        if (width < maxSizes_[i]) text.append(maxSizes_[i] - width, ' ');
      }
      text += "   ";
    }
    text += '\n';
  }

  std::ostream& writer_;
  std::vector<std::string> headers_;
  bool headerPrinted_ = false;
  std::vector<std::size_t> maxSizes_;
  // The escaped texts of the cells, one after another in blocks that are never
  // moved once written, so that a long table grows without copying what it holds.
  std::vector<std::string> blocks_;
  std::vector<std::size_t> cellEnds_;  // where each cell's text ends in its row's block
  std::vector<Row> rows_;
  std::vector<std::size_t> order_;  // empty: as added
};

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  // Colour sequences are taken out first, so that a character they split is still one.
  std::string plain;
  if (text.find('\x1B') != std::string_view::npos) {
    plain = Decolorize(text);
    text = plain;
  }
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++width;
      ++pos;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, pos);
    width += (rune.valid && rune.length == 3) ? 2 : 1;
    pos += rune.length;
  }
  return width;
}

std::unique_ptr<Table> NewPrintableTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace sdk::terminal
