#include "sdk/terminal/table.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "sdk/format/utf8.h"
#include "sdk/memory/memory.h"
#include "sdk/text/escape.h"

namespace sdk::terminal {
namespace {

// The text is written out in pieces of about this size: a pipe's whole
// buffer, and little memory to touch for the first time (vs-list of 10,000
// servers: 1,312 page faults against 1,570 with pieces of 1 MiB).
constexpr std::size_t kOutputPiece = std::size_t{64} << 10;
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

struct Cell {
  std::string_view text;
  std::size_t width;
  std::size_t blanks = 0;  // after it in its line
};

// The text of a table, written out in pieces of about kOutputPiece bytes.
class Output {
 public:
  Output(std::ostream& writer, std::size_t room) : writer_(writer) { text_.reserve(room); }

  std::string& Text() { return text_; }
  void Append(std::string_view part) {
    if (text_.size() + part.size() > kOutputPiece) Flush();
    if (part.size() < kOutputPiece) {
      text_.append(part);
    } else {
      writer_.write(part.data(), static_cast<std::streamsize>(part.size()));
    }
  }
  void Blanks(std::size_t count) {
    while (count > 0) {
      const std::size_t some = std::min(count, kOutputPiece);
      text_.append(some, ' ');
      count -= some;
      WriteIfFull();
    }
  }
  void WriteIfFull() {
    if (text_.size() >= kOutputPiece) Flush();
  }
  void Flush() {
    writer_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& writer_;
  std::string text_;
};

// Rows are kept compactly, as a long listing has many: the texts of the cells,
// each row's cells one after another, in a few large blocks that never move,
// and where each row begins.
class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, const std::vector<std::string>& headers)
      : writer_(writer), maxSizes_(headers.size(), 0) {
    for (const auto& header : headers) headers_.emplace_back(header, Lines::Escape);
  }

  // Cells hold API data: control characters, line feeds and tabs included, are
  // shown escaped, and widths are measured on what is shown.
  void Add(std::span<const std::string_view> cells) override {
    // A row is written into one block; escaping makes a byte four characters at most.
    std::size_t bound = 2;
    for (const auto cell : cells) bound += 4 * cell.size() + 1;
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
      if (!text::IsPrintableAscii(text)) {
        escaped_.clear();
        text::AppendEscapedControls(escaped_, text, Lines::Escape);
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
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(headers_[i].Text()));
    }
    // Room for the whole text of a small table, or for a piece and the line that ends it.
    std::size_t lineWidth = 1;
    for (const std::size_t size : maxSizes_) lineWidth += size + 3;
    Output out(writer_, std::min(kOutputPiece + kOutputPiece / 2, (rows_.size() + 1) * lineWidth));
    if (!headerPrinted_) {
      AppendHeaders(out);
      headerPrinted_ = true;
    }
    std::vector<Cell> cells;
    for (const char* row : rows_) {
      RowCells(row, cells);
      AppendRow(out, cells);
    }
    rows_.clear();
    blocks_.clear();
    next_ = end_ = nullptr;
    out.Flush();
    writer_.flush();
  }

 private:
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

  // The header line, each cell coloured as a header.
  void AppendHeaders(Output& out) const {
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      const std::size_t width = DisplayWidth(headers_[i].Text());
      out.Append(ColorizeBold(headers_[i], kHeaderColor).Text());
      out.Blanks(padding(width, i) + 3);
    }
    out.Append("\n");
  }

  // A row's line, its first cell coloured.
  void AppendRow(Output& out, std::vector<Cell>& cells) const {
    // (The cell is escaped already, and escaping it again changes nothing.)
    const Printable first = cells.empty() ? Printable() : TableContentHeaderColor(cells[0].text);
    std::size_t length = 1;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i == 0) cells[i].text = first.Text();
      cells[i].blanks = padding(cells[i].width, i) + 3;
      length += cells[i].text.size() + cells[i].blanks;
    }
    if (length >= kOutputPiece) {
      // A line longer than a piece (a cell of megabytes, or the blanks that
      // pad others to it) is written as it goes rather than held whole.
      for (const Cell& cell : cells) {
        out.Append(cell.text);
        out.Blanks(cell.blanks);
      }
      out.Append("\n");
      return;
    }
    // (g++ 12 passes the new capacity, not the size asked for, when it grows the text.)
    std::string& text = out.Text();
    const std::size_t before = text.size();
    text.resize_and_overwrite(before + length, [&](char* start, std::size_t) {
      char* next = start + before;
      for (const Cell& cell : cells) {
        next = std::copy(cell.text.begin(), cell.text.end(), next);
        next = std::fill_n(next, cell.blanks, ' ');
      }
      *next = '\n';
      return before + length;
    });
    out.WriteIfFull();
  }

  // The blanks that pad a cell of the i-th column to the column's width;
  // cells beyond the headers are written like the last column, unpadded.
  std::size_t padding(std::size_t width, std::size_t i) const {
    return i + 1 < maxSizes_.size() && width < maxSizes_[i] ? maxSizes_[i] - width : 0;
  }

  std::ostream& writer_;
  std::vector<Printable> headers_;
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
  return std::make_unique<PrintableTable>(writer, headers);
}

}  // namespace sdk::terminal
