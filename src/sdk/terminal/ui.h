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
#include "sdk/format/format.h"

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

class UI {
 public:
  virtual ~UI() = default;

  // Formatting front ends; the virtual operations below take finished text.
  template <class... A>
  std::string Ask(std::string_view message, const A&... args) {
    return AskText(format::Sprintf(message, args...));
  }
  template <class... A>
  std::string AskForPassword(std::string_view message, const A&... args) {
    return AskForPasswordText(format::Sprintf(message, args...));
  }
  template <class... A>
  bool Confirm(std::string_view message, const A&... args) {
    return ConfirmText(format::Sprintf(message, args...));
  }
  template <class... A>
  bool ConfirmWithDefault(bool defaultValue, std::string_view message, const A&... args) {
    return ConfirmWithDefaultText(defaultValue, format::Sprintf(message, args...));
  }
  template <class... A>
  [[noreturn]] void Failed(std::string_view message, const A&... args) {
    FailedText(format::Sprintf(message, args...));
    std::unreachable();  // the compiler does not carry noreturn through the virtual call
  }
  template <class... A>
  void Prompt(std::string_view message, const A&... args) {
    PromptText(format::Sprintf(message, args...));
  }
  template <class... A>
  void Say(std::string_view message, const A&... args) {
    SayText(format::Sprintf(message, args...));
  }
  template <class... A>
  void Warn(std::string_view message, const A&... args) {
    WarnText(format::Sprintf(message, args...));
  }

  [[noreturn]] virtual void FailedOnError(const errors::Error& error) = 0;
  // Writes "FAILED", "Incorrect Usage." and the given command help, then ends quietly.
  [[noreturn]] virtual void FailWithUsage(std::string_view commandHelp) = 0;
  virtual void Ok() = 0;
  virtual std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) = 0;
  virtual std::ostream& Writer() = 0;

 protected:
  virtual std::string AskText(std::string_view text) = 0;
  virtual std::string AskForPasswordText(std::string_view text) = 0;
  virtual bool ConfirmText(std::string_view text) = 0;
  virtual bool ConfirmWithDefaultText(bool defaultValue, std::string_view text) = 0;
  [[noreturn]] virtual void FailedText(std::string_view text) = 0;
  virtual void PromptText(std::string_view text) = 0;
  virtual void SayText(std::string_view text) = 0;
  virtual void WarnText(std::string_view text) = 0;
};

// The shared UI on standard input and standard output.
UI& StdUI();

// A UI on the given streams (tests use string streams).
std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out);

// An ANSI SGR foreground colour code.
using Color = unsigned;

// Decides once, at process start, whether output is coloured: CORVANE_COLOR
// "false" turns colour off, "true" turns it on, anything else leaves it to
// whether standard output is a terminal. Calling it again decides anew.
void InitColorSupport();
bool ColorsEnabled();

// The text wrapped in a bold colour sequence when colour is on, unchanged otherwise.
std::string ColorizeBold(std::string_view text, Color color);

// Colour functions: bold ANSI colours when colour is on, the text unchanged otherwise.
std::string HeaderColor(std::string_view text);
std::string FailureColor(std::string_view text);
std::string SuccessColor(std::string_view text);
std::string PromptColor(std::string_view text);
std::string TableContentHeaderColor(std::string_view text);
std::string WarningColor(std::string_view text);
std::string Decolorize(std::string_view text);

}  // namespace sdk::terminal
