// Text from outside (API answers, error messages) made safe to print: a
// control character could move the cursor, clear the screen, retitle the
// window or redraw a line backwards, so each is shown as a visible escape
// instead. Escaping lets no escape sequence through, ours neither: colour is
// added afterwards, to printable text only (sdk/terminal/printable.h).
#pragma once

#include <string>
#include <string_view>

namespace sdk::terminal {

// Whether line feeds and tabs pass (messages) or are escaped too (table cells).
enum class Lines { Keep, Escape };

// The text with every C0 control character, DEL and C1 control character
// written as "\r", "\n", "\t", "\x1b" or "\u009b" (a lone byte 0x80-0x9f,
// which an 8-bit terminal reads as a C1 control, as "\x9b"), and every
// character that changes the direction of text as "\u202e".
std::string EscapeControls(std::string_view text, Lines lines);
// The same, appended to out.
void AppendEscapedControls(std::string& out, std::string_view text, Lines lines);
// Whether text is printable ASCII only, which passes escaping as it is and
// takes a column a byte.
bool IsPrintableAscii(std::string_view text);

}  // namespace sdk::terminal
