#include "sdk/terminal/table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

#include "sdk/format/utf8.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {
namespace {

// The text is written out in pieces of about this size.
constexpr std::size_t kOutputPiece = std::size_t{64} << 10;
// The texts of the cells are kept in blocks of this size (or a multiple, for
// a larger row): the size of a huge page, so that where the system grants
// them a block costs one page fault rather than hundreds.
constexpr std::size_t kBlock = std::size_t{2} << 20;
// Escaping leaves no control character in a cell, so these two mark where a
// cell and a row end.
constexpr char kCellEnd = '\0';
constexpr char kRowEnd = '\1';

struct FreeBlock {
  void operator()(char* block) const { std::free(block); }
};
using Block = std::unique_ptr<char[], FreeBlock>;

Block NewBlock(std::size_t size) {
  void* memory = std::aligned_alloc(kBlock, size);
  if (memory == nullptr) throw std::bad_alloc();
  madvise(memory, size, MADV_HUGEPAGE);  // a hint: without huge pages the block works the same
  return Block(static_cast<char*>(memory));
}

// Rows are kept compactly, as a long listing has many: the texts of the cells,
// each row's cells one after another, in a few large blocks that never move,
// and where each row begins.
class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers)
      : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

  // Cells hold API data: control characters, line feeds and tabs included, are shown escaped.
  void Add(const std::vector<std::string>& cells) override {
    if (!order_.empty()) order_.push_back(rows_.size());  // after the rows sorted so far
    // A row is written into one block; escaping makes a byte four characters at most.
    std::size_t bound = 1;
    for (const auto& cell : cells) bound += 4 * cell.size() + 1;
    if (static_cast<std::size_t>(end_ - next_) < bound) {
      const std::size_t size = (bound + kBlock - 1) / kBlock * kBlock;
      blocks_.push_back(NewBlock(size));
      next_ = blocks_.back().get();
      end_ = next_ + size;
    }
    rows_.push_back(next_);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string_view text = cells[i];
      std::size_t width = text.size();
      if (!IsPrintableAscii(text)) {
        escaped_.clear();
        AppendEscapedControls(escaped_, text, Lines::Escape);
        text = escaped_;
        width = DisplayWidth(text);
      }
      if (i < maxSizes_.size()) maxSizes_[i] = std::max(maxSizes_[i], width);
      next_ = std::copy(text.begin(), text.end(), next_);
      *next_++ = kCellEnd;
    }
    *next_++ = kRowEnd;
  }

  void Reorder(std::vector<std::size_t> positions) override { order_ = std::move(positions); }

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
      RowCells(rows_[order_.empty() ? k : order_[k]], cells);
      AppendLine(text, cells, Colored::First);
      if (text.size() >= kOutputPiece) {
        writer_ << text;
        text.clear();
      }
    }
    rows_.clear();
    order_.clear();
    blocks_.clear();
    next_ = end_ = nullptr;
    writer_ << text << std::flush;
  }

 private:
  enum class Colored { All, First };

  static void RowCells(const char* row, std::vector<std::string_view>& cells) {
    cells.clear();
    while (*row != kRowEnd) {
      const std::size_t size = std::strlen(row);
      cells.emplace_back(row, size);
      row += size + 1;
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
  std::vector<Block> blocks_;
  char* next_ = nullptr;  // where the next row goes, in the last block
  char* end_ = nullptr;   // the end of the last block
  std::vector<const char*> rows_;
  std::vector<std::size_t> order_;  // empty: as added
  std::string escaped_;             // a cell being escaped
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
