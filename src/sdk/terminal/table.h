// The printable table behind UI::Table.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/terminal/ui.h"

namespace sdk::terminal {

// The number of terminal columns a text takes: colour sequences take none,
// characters encoded in three UTF-8 bytes take two, everything else one.
std::size_t DisplayWidth(std::string_view text);

std::unique_ptr<Table> NewPrintableTable(std::ostream& writer, std::vector<std::string> headers);

}  // namespace sdk::terminal
