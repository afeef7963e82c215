// vs-list's columns, one row each: the key a user names (--columns, --sortby),
// the header, the cell and, for the columns the list can be sorted by, the
// field the sort compares. The table, the sort, the checks of --columns and
// --sortby, and the catalogue's value lists (and so the manual page and the
// completion) all read these rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/datatypes/records.h"

namespace plugin::utils {

using api::datatypes::Virtual_Guest;

// Standard columns are always shown; optional ones when --columns names them.
enum class Shown { Standard, Optional };

// Where a cell that is not a field's own text is written: kept from row to row.
struct CellScratch {
  char digits[20];  // the longest number, INT64_MIN, has 19 digits and a sign
  std::string text;
};

// The field a column shows and sorts by: a number or a text of the server.
// Null when the server lacks the field; both functions null for a column the
// list is not sorted by.
struct SortKey {
  const std::optional<std::int64_t>* (*number)(const Virtual_Guest&) = nullptr;
  const std::optional<std::string>* (*text)(const Virtual_Guest&) = nullptr;

  bool Sorts() const { return number != nullptr || text != nullptr; }
};

// A column that sorts shows its field; one that does not, what its cell writes.
struct VirtualGuestColumn {
  std::string_view key;
  std::string header;  // translated
  Shown shown;
  SortKey sortKey;
  std::string_view (*cell)(const Virtual_Guest&, CellScratch&) = nullptr;
};

// Every column, the standard ones first in the order the table shows them.
std::vector<VirtualGuestColumn> VirtualGuestColumns();

// The text of column's cell for guest; empty when the server lacks the field.
std::string_view Cell(const VirtualGuestColumn& column, const Virtual_Guest& guest, CellScratch& scratch);

// The column named key, or nullptr.
const VirtualGuestColumn* FindColumn(const std::vector<VirtualGuestColumn>& columns, std::string_view key);

}  // namespace plugin::utils
