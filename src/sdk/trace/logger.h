// The trace logger: a process-wide printer of diagnostic lines that goes
// nowhere, to standard error, or to a file, chosen by a trace setting.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/errors/errors.h"
#include "sdk/format/format.h"

namespace sdk::trace {

class Printer {
 public:
  virtual ~Printer() = default;

  // Operands are written as %v; Print puts a blank between two operands when
  // neither is a text, Println between every two.
  template <class... A>
  void Print(const A&... values) {
    WriteLine(SprintArgs(Args(values...), Spacing::kBetweenNonText));
  }
  template <class... A>
  void Printf(std::string_view format, const A&... values) {
    WriteLine(format::Sprintf(format, values...));
  }
  template <class... A>
  void Println(const A&... values) {
    WriteLine(SprintArgs(Args(values...), Spacing::kAlways));
  }

 protected:
  // Writes the text as one line, adding a line feed unless it ends with one.
  virtual void WriteLine(std::string text) = 0;

 private:
  enum class Spacing { kBetweenNonText, kAlways };
  template <class... A>
  static std::vector<format::Arg> Args(const A&... values) {
    return {format::ToArg(values)...};
  }
  static std::string SprintArgs(const std::vector<format::Arg>& args, Spacing spacing);
};

class PrinterCloser : public Printer {
 public:
  virtual errors::Status Close() = 0;
};

// "true" (any case) writes to standard error; "" or "false" (any case)
// discards; anything else is the path of a file that lines are appended to.
std::unique_ptr<Printer> NewLogger(const std::string& setting);

// Appends to the file, created with permission 0666 before the umask. When it
// cannot be opened, the logger writes to standard error instead and says so at once.
std::unique_ptr<PrinterCloser> NewFileLogger(const std::string& path);

// The process-wide printer; it discards everything unless replaced.
Printer& Logger();
void SetLogger(std::unique_ptr<Printer> printer);

}  // namespace sdk::trace
