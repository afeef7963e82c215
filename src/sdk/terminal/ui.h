// The terminal: every message, question and table a command shows passes
// through one UI object. Messages are printf-style formats (see sdk/format).
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/errors/errors.h"
#include "sdk/terminal/printable.h"

namespace sdk::terminal {

// Rows of cells printed with column widths fitted to the visible content.
class Table {
 public:
  virtual ~Table() = default;
  virtual void Add(std::span<const std::string_view> cells) = 0;
  void Add(const std::vector<std::string>& cells) {
    const std::vector<std::string_view> views(cells.begin(), cells.end());
    Add(views);
  }
  // Puts the rows added so far in this order: their positions in the table
  // (0 for the first; the order of adding, until reordered), each once.
  virtual void Reorder(std::span<const std::size_t> positions) = 0;
  virtual void Print() = 0;
};

// The output of a UI, which takes printable text only.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  Output& operator<<(const Printable& text);
  // True once a write has failed: nothing more reaches the output, so a long
  // text need not be made (standard output reports the failure, see
  // standard_output.h).
  bool Failed() const;

 private:
  std::ostream& out_;
};

class UI {
 public:
  virtual ~UI() = default;

  // Formatting front ends; the virtual operations below take finished text.
  // Outside text in the message or its arguments is shown escaped.
  template <class... A>
  std::string Ask(std::string_view message, const A&... args) {
    return AskText(FormatMessage(message, args...));
  }
  template <class... A>
  std::string AskForPassword(std::string_view message, const A&... args) {
    return AskForPasswordText(FormatMessage(message, args...));
  }
  template <class... A>
  bool Confirm(std::string_view message, const A&... args) {
    return ConfirmText(FormatMessage(message, args...));
  }
  template <class... A>
  bool ConfirmWithDefault(bool defaultValue, std::string_view message, const A&... args) {
    return ConfirmWithDefaultText(defaultValue, FormatMessage(message, args...));
  }
  template <class... A>
  [[noreturn]] void Failed(std::string_view message, const A&... args) {
    FailedText(FormatMessage(message, args...));
    std::unreachable();  // the compiler does not carry noreturn through the virtual call
  }
  template <class... A>
  void Prompt(std::string_view message, const A&... args) {
    PromptText(FormatMessage(message, args...));
  }
  template <class... A>
  void Say(std::string_view message, const A&... args) {
    SayText(FormatMessage(message, args...));
  }
  // Printable text as it is (a coloured word).
  void Say(const Printable& text) { SayText(text); }
  template <class... A>
  void Warn(std::string_view message, const A&... args) {
    WarnText(FormatMessage(message, args...));
  }

  [[noreturn]] virtual void FailedOnError(const errors::Error& error) = 0;
  // Writes "FAILED", "Incorrect Usage." and the given command help, then ends quietly.
  [[noreturn]] virtual void FailWithUsage(std::string_view commandHelp) = 0;
  virtual void Ok() = 0;
  virtual std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) = 0;
  virtual Output& Writer() = 0;

 protected:
  virtual std::string AskText(const Printable& text) = 0;
  virtual std::string AskForPasswordText(const Printable& text) = 0;
  virtual bool ConfirmText(const Printable& text) = 0;
  virtual bool ConfirmWithDefaultText(bool defaultValue, const Printable& text) = 0;
  [[noreturn]] virtual void FailedText(const Printable& text) = 0;
  virtual void PromptText(const Printable& text) = 0;
  virtual void SayText(const Printable& text) = 0;
  virtual void WarnText(const Printable& text) = 0;
};

// The shared UI on standard input and standard output.
UI& StdUI();

// A UI on the given streams (tests use string streams).
std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out);

// Decides once, at process start, whether output is coloured: CORVANE_COLOR
// "false" turns colour off and "true" turns it on; otherwise NO_COLOR (any
// non-empty value) or TERM "dumb" turns it off, and else it is on when standard
// output is a terminal. Calling it again decides anew.
void InitColorSupport();
bool ColorsEnabled();

// The colour codes of the colour functions.
constexpr Color kHeaderColor = 38;
constexpr Color kFailureColor = 31;
constexpr Color kSuccessColor = 32;
constexpr Color kPromptColor = 36;
constexpr Color kTableContentHeaderColor = 36;
constexpr Color kWarningColor = 35;

// Colour functions: the text, escaped, in a bold ANSI colour when colour is
// on, and unchanged otherwise.
Printable HeaderColor(std::string_view text);
Printable FailureColor(std::string_view text);
Printable SuccessColor(std::string_view text);
Printable PromptColor(std::string_view text);
Printable TableContentHeaderColor(std::string_view text);
Printable WarningColor(std::string_view text);
std::string Decolorize(std::string_view text);

}  // namespace sdk::terminal
