// Text from outside (API answers, error messages) made safe to print: a
// control character could move the cursor, clear the screen or retitle the
// window, so each is shown as a visible escape instead. Colour sequences of
// our own pass while colour is on.
#pragma once

#include <string>
#include <string_view>

namespace sdk::terminal {

// Whether line feeds and tabs pass (messages) or are escaped too (table cells).
enum class Lines { Keep, Escape };

// The text with every C0 control character, DEL and C1 control character
// written as "\r", "\n", "\t", "\x1b" or "\u009b" (a lone byte 0x80-0x9f,
// which an 8-bit terminal reads as a C1 control, as "\x9b").
std::string EscapeControls(std::string_view text, Lines lines);
// The same, appended to out.
void AppendEscapedControls(std::string& out, std::string_view text, Lines lines);
// Whether text is printable ASCII only, which passes escaping as it is and
// takes a column a byte.
bool IsPrintableAscii(std::string_view text);

}  // namespace sdk::terminal
