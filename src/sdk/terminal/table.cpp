#include "sdk/terminal/table.h"

#include <algorithm>
#include <ostream>

#include "sdk/format/utf8.h"
#include "sdk/terminal/escape.h"

namespace sdk::terminal {
namespace {

class PrintableTable final : public Table {
 public:
  PrintableTable(std::ostream& writer, std::vector<std::string> headers)
      : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

  // Cells hold API data: control characters, line feeds and tabs included, are shown escaped.
  void Add(std::vector<std::string> cells) override {
    for (auto& cell : cells) cell = EscapeControls(cell, Lines::Escape);
    rows_.push_back(std::move(cells));
  }

  void Print() override {
    for (const auto& row : rows_) Measure(row);
    Measure(headers_);
    std::string text;
    if (!headerPrinted_) {
      AppendLine(text, headers_, HeaderColor);
      headerPrinted_ = true;
    }
    for (const auto& row : rows_) AppendLine(text, row, TableContentHeaderColor);
    rows_.clear();
    writer_ << text << std::flush;
  }

 private:
  void Measure(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size() && i < maxSizes_.size(); ++i) {
      maxSizes_[i] = std::max(maxSizes_[i], DisplayWidth(cells[i]));
    }
  }

  // The first cell of a line is coloured with firstColor (headers: every cell).
  void AppendLine(std::string& text, const std::vector<std::string>& cells,
                  std::string (*firstColor)(std::string_view)) const {
    const bool isHeader = &cells == &headers_;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += (isHeader || i == 0) ? firstColor(cells[i]) : cells[i];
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
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  const std::string plain = Decolorize(text);
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < plain.size();) {
    const format::Rune rune = format::DecodeRune(plain, pos);
    width += (rune.valid && rune.length == 3) ? 2 : 1;
    pos += rune.length;
  }
  return width;
}

std::unique_ptr<Table> NewPrintableTable(std::ostream& writer, std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(writer, std::move(headers));
}

}  // namespace sdk::terminal
