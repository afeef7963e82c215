/*
 * Talks to the user over one input and one output stream: a question is written as a prompt and
 * answered by a line read back, while a failure prints FAILED and ends the process. Messages and
 * prompts pass through Write, which flushes, so a prompt is visible before the read blocks.
 * AskText also reads for passwords and confirmations; it returns an empty string both for a blank
 * line and for input that ended, so its callers cannot tell the two apart.
 */
#include "sdk/terminal/ui.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "sdk/terminal/password.h"
#include "sdk/terminal/table.h"
#include "sdk/text/text.h"
#include "sdk/trace/logger.h"

namespace sdk::terminal {
namespace {

// Compares characters directly, so the locale plays no part and a negative char, as in UTF-8 text,
// is valid here, unlike in std::isspace.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// For "  yes\r" begin stops at 2 and end at 5, giving "yes"; in blank text begin reaches the end
// and the result is empty.
std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

class TerminalUI final : public UI {
 public:
  TerminalUI(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  [[noreturn]] void FailedOnError(const errors::Error& error) override { Failed("%v\n", error.Text()); }

  [[noreturn]] void FailWithUsage(std::string_view commandHelp) override {
    Write(FailureColor("FAILED") + Printable("\nIncorrect Usage.\n\n"));
    Write(Printable(std::string(commandHelp) + "\n"));
    PanicQuietly();
  }

  void Ok() override { Write(SuccessColor("OK") + Printable("\n")); }

  std::unique_ptr<terminal::Table> Table(std::vector<std::string> headers) override {
    return NewPrintableTable(out_, std::move(headers));
  }

  Output& Writer() override { return output_; }

 protected:
  std::string AskText(const Printable& text) override {
    Write(Printable("\n") + text + PromptColor(">") + Printable(" "));
    std::string line;
    // An answer counts only when its line feed arrived.
    if (!std::getline(in_, line) || in_.eof()) return "";
    return Trim(line);
  }

  std::string AskForPasswordText(const Printable& text) override {
    // Must outlive the read below: its destructor turns echo back on.
    EchoOff echo;
    if (!echo.IsTerminal()) return "";
    std::string answer = echo.Switched() ? AskText(text) : "";
    // The Enter that ended the answer was not echoed, so its line feed is written here.
    SayText(Printable());
    return answer;
  }

  bool ConfirmText(const Printable& text) override {
    const std::string answer = text::ToLower(AskText(text));
    return answer == "y" || answer == "yes";
  }

  bool ConfirmWithDefaultText(bool defaultValue, const Printable& text) override {
    const std::string answer = text::ToLower(AskText(text));
    // Ended input takes the default too. Any other text overrides it: with a default of true,
    // "maybe" gives false.
    if (answer.empty()) return defaultValue;
    return answer == "y" || answer == "yes";
  }

  [[noreturn]] void FailedText(const Printable& text) override {
    Write(FailureColor("FAILED") + Printable("\n") + text + Printable("\n\n"));
    trace::Logger().Print("FAILED");
    trace::Logger().Print(text.Text());
    PanicQuietly();
  }

  void PromptText(const Printable& text) override { Write(ColorizeBold(text, kPromptColor) + Printable("\n")); }
  void SayText(const Printable& text) override { Write(text + Printable("\n")); }
  void WarnText(const Printable& text) override { Write(ColorizeBold(text, kWarningColor) + Printable("\n")); }

 private:
  // Only printable text reaches the terminal: outside text was escaped where it entered.
  void Write(const Printable& text) { out_ << text << std::flush; }

  // Ends the process at once with status 2, writing nothing more.
  [[noreturn]] void PanicQuietly() {
    // std::exit does not unwind the stack, so destructors of the callers' local objects never run.
    out_.flush();
    std::cout.flush();
    std::exit(2);
  }

  std::istream& in_;
  std::ostream& out_;
  Output output_{out_};
};

}  // namespace

Output& Output::operator<<(const Printable& text) {
  out_ << text << std::flush;
  return *this;
}

// As operator<< flushes, a failed write shows here right after it.
bool Output::Failed() const { return out_.fail(); }

UI& StdUI() {
  // Never destroyed: the quiet abort ends the process from inside a UI call.
  static UI* const ui = NewUI(std::cin, std::cout).release();
  return *ui;
}

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out) { return std::make_unique<TerminalUI>(in, out); }

}  // namespace sdk::terminal
