#include "sdk/terminal/table.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "sdk/format/utf8.h"
#include "sdk/memory/memory.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {
namespace {

// The text is written out in pieces of about this size.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;
// The texts of the cells are kept in blocks of this size (or larger, for a
// larger row); the first block is small, as most tables are.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kBlock = std::size_t{2} << 20;
// Escaping leaves no control character in a cell, so these mark where a cell
// and a row end, and begin a row: whether each of its cells is as wide as it
// is long (printable ASCII), or must be measured.
constexpr char kCellEnd = '\0';
constexpr char kRowEnd = '\1';
constexpr char kPlainRow = '\2';
constexpr char kMeasuredRow = '\3';

using Text = std::basic_string<char, std::char_traits<char>, memory::Allocator<char>>;

struct Cell {
  std::string_view text;
  std::size_t width;
};

// Rows are kept compactly, as a long listing has many: the texts of the cells,
// each row's cells one after another, in a few large blocks that never move,
// and where each row begins.
class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers)
      : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

  // Cells hold API data: control characters, line feeds and tabs included, are shown escaped.
  void Add(const std::vector<std::string>& cells) override {
    // A row is written into one block; escaping makes a byte four characters at most.
    std::size_t bound = 2;
    for (const auto& cell : cells) bound += 4 * cell.size() + 1;
    if (static_cast<std::size_t>(end_ - next_) < bound) {
      const std::size_t size = std::max(bound, blocks_.empty() ? kFirstBlock : kBlock);
      blocks_.push_back(memory::NewBuffer<char>(size));
      next_ = blocks_.back().get();
      end_ = next_ + size;
    }
    char* const row = next_;
    rows_.push_back(row);
    *next_++ = kPlainRow;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string_view text = cells[i];
      std::size_t width = text.size();
      if (!IsPrintableAscii(text)) {
        escaped_.clear();
        AppendEscapedControls(escaped_, text, Lines::Escape);
        text = escaped_;
        width = DisplayWidth(text);
        if (width != text.size()) *row = kMeasuredRow;
      }
      if (i < maxSizes_.size()) maxSizes_[i] = std::max(maxSizes_[i], width);
      next_ = std::copy(text.begin(), text.end(), next_);
      *next_++ = kCellEnd;
    }
    *next_++ = kRowEnd;
  }

  void Reorder(std::span<const std::size_t> positions) override {
    Rows rows;
    rows.reserve(rows_.size());
    for (const std::size_t position : positions) rows.push_back(rows_[position]);
    rows_ = std::move(rows);
  }

  void Print() override {
    for (std::size_t i = 0; i < headers_.size(); ++i) maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(headers_[i]));
    Text text;
    text.reserve(kOutputPiece);
    std::vector<Cell> cells;
    if (!headerPrinted_) {
      for (const auto& header : headers_) cells.push_back({header, DisplayWidth(header)});
      AppendLine(text, cells, Colored::All);
      headerPrinted_ = true;
    }
    for (const char* row : rows_) {
      RowCells(row, cells);
      AppendLine(text, cells, Colored::First);
      if (text.size() >= kOutputPiece) {
        writer_.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
      }
    }
    rows_.clear();
    blocks_.clear();
    next_ = end_ = nullptr;
    writer_.write(text.data(), static_cast<std::streamsize>(text.size()));
    writer_.flush();
  }

 private:
  enum class Colored { All, First };
  using Rows = memory::Vector<const char*>;

  static void RowCells(const char* row, std::vector<Cell>& cells) {
    cells.clear();
    const bool plain = *row++ == kPlainRow;
    while (*row != kRowEnd) {
      const std::string_view text(row, std::strlen(row));
      cells.push_back({text, plain ? text.size() : DisplayWidth(text)});
      row += text.size() + 1;
    }
  }

  // The header cells are coloured as headers; of a row, the first cell is.
  void AppendLine(Text& text, const std::vector<Cell>& cells, Colored colored) const {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (colored == Colored::All) {
        text += HeaderColor(cells[i].text);
      } else if (i == 0) {
        text += TableContentHeaderColor(cells[i].text);
      } else {
        text += cells[i].text;
      }
      // Cells beyond the headers are written like the last column, unpadded.
      if (i + 1 < maxSizes_.size() && cells[i].width < maxSizes_[i]) text.append(maxSizes_[i] - cells[i].width, ' ');
      text += "   ";
    }
    text += '\n';
  }

  std::ostream& writer_;
  std::vector<std::string> headers_;
  bool headerPrinted_ = false;
  std::vector<std::size_t> maxSizes_;
  std::vector<memory::Buffer<char>> blocks_;
  char* next_ = nullptr;  // where the next row goes, in the last block
  char* end_ = nullptr;   // the end of the last block
  Rows rows_;
  std::string escaped_;  // a cell being escaped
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
