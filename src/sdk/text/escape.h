// Text from outside (API answers, files, error messages, the environment) made
// safe to print: a control character could move the cursor, clear the screen,
// retitle the window or redraw a line backwards, so each is shown as a visible
// escape instead. The terminal prints only text escaped so (colour is added
// afterwards, to escaped text: sdk/terminal/printable.h), and so do the
// configuration errors and the traces, which go to standard error.
#pragma once

#include <string>
#include <string_view>

namespace sdk::text {

enum class Lines {
  // Line feeds and tabs pass (messages).
  Keep,
  // As Keep, and a carriage return that ends a line (just before its line
  // feed, as HTTP heads end theirs) passes too (traces of requests and answers).
  KeepCrlf,
  // Line feeds and tabs are escaped too (table cells).
  Escape,
};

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

}  // namespace sdk::text
