#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "sdk/terminal/table.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/logger.h"
#include "sdk_test_support.h"

namespace sdk::terminal {
namespace {

// Sets the colour variables for one test (nullptr unsets one) and decides
// colour again; restores both after. CORVANE_COLOR alone leaves NO_COLOR and
// TERM unset, so the test does not depend on the terminal it runs in.
class ColorSetting {
 public:
  using Variables = std::initializer_list<std::pair<const char*, const char*>>;

  explicit ColorSetting(const char* corvaneColor)
      : ColorSetting({{"CORVANE_COLOR", corvaneColor}, {"NO_COLOR", nullptr}, {"TERM", nullptr}}) {}
  explicit ColorSetting(Variables variables) {
    for (const auto& [name, value] : variables) env_->Set(name, value);
    InitColorSupport();
  }
  ~ColorSetting() {
    env_.reset();  // the variables as they were, before colour is decided again
    InitColorSupport();
  }

 private:
  std::optional<testing::ScopedEnv> env_{std::in_place};
};

TEST(Color, EnvironmentDecidesExactlyOnTrueAndFalse) {
  {
    ColorSetting off("false");
    EXPECT_EQ(FailureColor("FAILED"), "FAILED");
    EXPECT_EQ(SuccessColor("OK"), "OK");
  }
  {
    ColorSetting on("true");
    EXPECT_EQ(FailureColor("FAILED"), "\x1B[1;31mFAILED\x1B[0m");
    EXPECT_EQ(HeaderColor("h"), "\x1B[1;38mh\x1B[0m");
    EXPECT_EQ(SuccessColor("OK"), "\x1B[1;32mOK\x1B[0m");
    EXPECT_EQ(PromptColor(">"), "\x1B[1;36m>\x1B[0m");
    EXPECT_EQ(TableContentHeaderColor("r"), "\x1B[1;36mr\x1B[0m");
    EXPECT_EQ(WarningColor("w"), "\x1B[1;35mw\x1B[0m");
  }
  for (const char* undecided : {"TRUE", "False", "1", ""}) {
    ColorSetting setting(undecided);
    EXPECT_EQ(ColorsEnabled(), ::isatty(STDOUT_FILENO) == 1) << undecided;
  }
}

// CORVANE_COLOR decides when it is "true" or "false"; otherwise the conventions
// of other programs turn colour off before the terminal is asked.
TEST(Color, NoColorAndADumbTerminalTurnColourOffUnlessCorvaneColorDecides) {
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  const struct {
    const char* corvaneColor;
    const char* noColor;
    const char* term;
    bool on;
  } cases[] = {
      {nullptr, "1", nullptr, false},     {nullptr, "anything", "xterm", false}, {nullptr, "", nullptr, terminal},
      {nullptr, nullptr, "dumb", false},  {nullptr, nullptr, "xterm", terminal}, {nullptr, nullptr, "", terminal},
      {"TRUE", "1", nullptr, false},      {"", nullptr, "dumb", false},          {"true", "1", "dumb", true},
      {"false", nullptr, "xterm", false}, {"false", "", nullptr, false},
  };
  for (const auto& c : cases) {
    ColorSetting setting({{"CORVANE_COLOR", c.corvaneColor}, {"NO_COLOR", c.noColor}, {"TERM", c.term}});
    EXPECT_EQ(ColorsEnabled(), c.on) << (c.corvaneColor ? c.corvaneColor : "(unset)") << " "
                                     << (c.noColor ? c.noColor : "(unset)") << " " << (c.term ? c.term : "(unset)");
    EXPECT_EQ(FailureColor("FAILED") == "FAILED", !c.on);
  }
}

TEST(Color, DecolorizeRemovesOnlyColourSequences) {
  ColorSetting on("true");
  for (auto* color : {HeaderColor, FailureColor, SuccessColor, PromptColor, TableContentHeaderColor, WarningColor}) {
    EXPECT_EQ(Decolorize("a " + color("word").Text() + " b"), "a word b");
  }
  EXPECT_EQ(Decolorize("plain é 日"), "plain é 日");
  EXPECT_EQ(Decolorize("\x1B[m\x1B[K\x1B[|\x1B[5;12K"), "");
  EXPECT_EQ(Decolorize("\x1B[123m\x1B[1;m\x1B]0;t\a\x1B["), "\x1B[123m\x1B[1;m\x1B]0;t\a\x1B[");
}

struct Streams {
  std::istringstream in;
  std::ostringstream out;
  std::unique_ptr<UI> ui = NewUI(in, out);
  explicit Streams(std::string input = "") : in(std::move(input)) {}
};

TEST(UI, MessagesAreFormattedOnceAndEndWithALineFeed) {
  ColorSetting off("false");
  Streams s;
  s.ui->Say("%d%% of %s", 50, "disk");
  s.ui->Warn("%s", "100% sure");
  s.ui->Prompt("%s", "%d");
  s.ui->Ok();
  s.ui->Say("plain %s");
  EXPECT_EQ(s.out.str(), "50% of disk\n100% sure\n%d\nOK\nplain %!s(MISSING)\n");
}

TEST(UI, WarnAndOkAreColouredWhenColourIsOn) {
  ColorSetting on("true");
  Streams s;
  s.ui->Warn("careful");
  s.ui->Ok();
  EXPECT_EQ(s.out.str(), "\x1B[1;35mcareful\x1B[0m\n\x1B[1;32mOK\x1B[0m\n");
}

TEST(UI, AskWritesTheQuestionAndTrimsTheAnswer) {
  ColorSetting off("false");
  Streams s("  web1  \nsecond\n");
  EXPECT_EQ(s.ui->Ask("Host name for %s", "vs"), "web1");
  EXPECT_EQ(s.out.str(), "\nHost name for vs> ");
  EXPECT_EQ(s.ui->Ask("again"), "second");
  EXPECT_EQ(s.ui->Ask("nothing left"), "");
}

TEST(UI, ConfirmAcceptsOnlyYAndYes) {
  struct Case {
    const char* input;
    bool confirmed;
  };
  const Case cases[] = {{"YES\n", true}, {"Yes\n", true}, {"  y \n", true}, {"yes\r\n", true},
                        {"ye\n", false}, {"no\n", false}, {"1\n", false},   {"\n", false},
                        {"y", false},    {"yes", false},  {"", false}};
  for (const auto& c : cases) {
    Streams s(c.input);
    EXPECT_EQ(s.ui->Confirm("Continue?"), c.confirmed) << c.input;
  }
}

TEST(UI, ConfirmWithDefaultUsesTheDefaultOnlyForAnEmptyAnswer) {
  struct Case {
    const char* input;
    bool defaultValue;
    bool confirmed;
  };
  const Case cases[] = {{"\n", true, true},   {"\n", false, false}, {"n\n", true, false},
                        {"Y\n", false, true}, {"", true, true},     {"maybe\n", true, false}};
  for (const auto& c : cases) {
    Streams s(c.input);
    EXPECT_EQ(s.ui->ConfirmWithDefault(c.defaultValue, "Continue?"), c.confirmed) << c.input;
  }
}

TEST(UI, AskForPasswordWithoutATerminalReturnsEmptyAndWritesNothing) {
  if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  Streams s("secret\n");
  EXPECT_EQ(s.ui->AskForPassword("Password"), "");
  EXPECT_EQ(s.out.str(), "");
}

// A pseudo-terminal whose slave side becomes standard input in a child process.
class PseudoTerminal {
 public:
  PseudoTerminal() { ok_ = ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0; }
  ~PseudoTerminal() {
    if (ok_) {
      ::close(master_);
      ::close(slave_);
    }
  }
  bool Ok() const { return ok_; }
  void BecomeStdin() const { ::dup2(slave_, STDIN_FILENO); }
  bool EchoOn() const {
    struct termios mode {};
    return ::tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }
  // Keys typed at the terminal ("\x1a" is Ctrl-Z).
  void Type(std::string_view keys) const {
    [[maybe_unused]] const ssize_t written = ::write(master_, keys.data(), keys.size());
  }
  // The process group in the foreground of the terminal, or -1.
  pid_t Foreground() const { return ::tcgetpgrp(master_); }

 private:
  bool ok_ = false;
  int master_ = -1;
  int slave_ = -1;
};

TEST(UIDeathTest, AskForPasswordSwitchesEchoOffAndBackOn) {
  ColorSetting off("false");
  PseudoTerminal terminal;
  if (!terminal.Ok()) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(terminal.EchoOn());
  EXPECT_EXIT(
      {
        terminal.BecomeStdin();
        std::istringstream in("secret\n");
        std::ostringstream out;
        auto ui = NewUI(in, out);
        const std::string answer = ui->AskForPassword("Password for %s", "ann");
        const bool restored = terminal.EchoOn();
        std::exit(answer == "secret" && out.str() == "\nPassword for ann> \n" && restored ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(UIDeathTest, AskForPasswordRestoresEchoWhenInterrupted) {
  PseudoTerminal terminal;
  if (!terminal.Ok()) GTEST_SKIP() << "no pseudo-terminal";
  // An input stream that delivers Ctrl-C while the answer is awaited (echo must be off then).
  struct InterruptingBuffer : std::streambuf {
    const PseudoTerminal* terminal;
    explicit InterruptingBuffer(const PseudoTerminal* t) : terminal(t) {}
    int underflow() override {
      if (terminal->EchoOn()) ::_exit(3);
      ::raise(SIGINT);
      return traits_type::eof();
    }
  };
  EXPECT_EXIT(
      {
        terminal.BecomeStdin();
        InterruptingBuffer buffer(&terminal);
        std::istream in(&buffer);
        std::ostringstream out;
        NewUI(in, out)->AskForPassword("Password");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(terminal.EchoOn());
}

// Whether the process is stopped, as /proc shows it.
bool Stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && (text[end + 2] == 'T' || text[end + 2] == 't');
}

// Waits up to ten seconds for the condition.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    ::usleep(10000);
  }
  return false;
}

// Ctrl-Z at the password prompt stops the prompt with echo on, as the shell
// expects of a stopped job; once continued, echo is off again and the answer
// typed then is read.
TEST(UI, AskForPasswordSuspendsWithEchoOnAndGoesOnWhenContinued) {
  PseudoTerminal terminal;
  if (!terminal.Ok()) GTEST_SKIP() << "no pseudo-terminal";
  // As a shell runs a job: a session on the terminal, and the prompt in a process
  // group of its own in the foreground (a group without a parent in its session
  // would not be stopped by Ctrl-Z).
  const pid_t session = ::fork();
  ASSERT_GE(session, 0);
  if (session == 0) {
    ::setsid();
    terminal.BecomeStdin();
    ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(STDIN_FILENO, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      std::ostringstream out;
      const std::string answer = NewUI(std::cin, out)->AskForPassword("Password");
      ::_exit(answer == "secret" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(job, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  pid_t job = -1;
  const bool asking = Eventually([&] {
    job = terminal.Foreground();
    return job > 0 && job != session && !terminal.EchoOn();
  });
  if (asking) {
    terminal.Type("\x1a");
    EXPECT_TRUE(Eventually([&] { return Stopped(job); })) << "Ctrl-Z did not stop the prompt";
    EXPECT_TRUE(terminal.EchoOn()) << "stopped with echo off";
    ::kill(-job, SIGCONT);
    EXPECT_TRUE(Eventually([&] { return !Stopped(job) && !terminal.EchoOn(); })) << "echo not off again";
    terminal.Type("secret\n");
  } else {
    ADD_FAILURE() << "the prompt never switched echo off";
  }
  int status = 0;
  if (!Eventually([&] { return ::waitpid(session, &status, WNOHANG) == session; })) {
    ADD_FAILURE() << "the prompt did not end";
    if (job > 0) ::kill(-job, SIGKILL);
    ::kill(session, SIGKILL);
    ::waitpid(session, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(terminal.EchoOn());
}

TEST(UIDeathTest, FailedWritesAndEndsWithStatus2) {
  ColorSetting off("false");
  const std::string log = ::testing::TempDir() + "failed_trace_" + std::to_string(::getpid()) + ".log";
  std::remove(log.c_str());
  EXPECT_EXIT(
      {
        trace::SetLogger(trace::NewLogger(log));
        auto ui = NewUI(std::cin, std::cout);
        ui->Failed("disk %s is %d%% full", "d1", 99);
      },
      ::testing::ExitedWithCode(2), "");
  std::ifstream file(log);
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "FAILED\ndisk d1 is 99% full\n");
  std::remove(log.c_str());
}

TEST(UIDeathTest, FailureOutputs) {
  ColorSetting off("false");
  EXPECT_EXIT(StdUI().Failed("boom %s", "now"), ::testing::ExitedWithCode(2), "^$");
  // The child's standard output is not visible here, so compare through a file.
  const std::string path = ::testing::TempDir() + "ui_out_" + std::to_string(::getpid());
  const auto outputOf = [&](auto action) {
    EXPECT_EXIT(
        {
          std::ofstream out(path);
          std::istringstream in;
          auto ui = NewUI(in, out);
          action(*ui);
        },
        ::testing::ExitedWithCode(2), "^$");
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  };
  EXPECT_EQ(outputOf([](UI& ui) { ui.Failed("boom %s", "now"); }), "FAILED\nboom now\n\n");
  EXPECT_EQ(outputOf([](UI& ui) { ui.FailedOnError(errors::Error::New("bad 100%")); }), "FAILED\nbad 100%\n\n\n");
  EXPECT_EQ(outputOf([](UI& ui) { ui.FailWithUsage("NAME:\n   nb vs-list\n"); }),
            "FAILED\nIncorrect Usage.\n\nNAME:\n   nb vs-list\n\n");
  std::remove(path.c_str());
}

TEST(Table, ColumnsFitTheWidestCellAndEndWithThreeBlanks) {
  ColorSetting off("false");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"id", "hostname"});
  table->Add({"12345", "web1"});
  table->Print();
  EXPECT_EQ(out.str(), "id      hostname   \n12345   web1   \n");
}

TEST(Table, HeadersOnlyAndShortRows) {
  ColorSetting off("false");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"a", "b", "c"});
  table->Print();
  EXPECT_EQ(out.str(), "a   b   c   \n");
  out.str("");
  table->Add({"long"});
  table->Add({"x", "y", "z", "extra"});
  table->Print();
  EXPECT_EQ(out.str(), "long   \nx      y   z   extra   \n");
}

TEST(Table, RowsSpanningManyBlocksAndARowLargerThanABlockPrintWhole) {
  // Cells are kept in blocks of a few MiB: rows go on across blocks, and a row
  // longer than a block gets a block of its own.
  ColorSetting off("false");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"n", "text"});
  std::string expected = "n       text   \n";
  const std::string big(5u << 20, 'x');
  for (int i = 0; i < 40000; ++i) {
    const std::string n = std::to_string(i);
    const std::string text = i == 20000 ? big + "\x01" : std::string(100, static_cast<char>('a' + i % 26));
    table->Add({n, text});
    expected += n + std::string(8 - n.size(), ' ') + (i == 20000 ? big + "\\x01" : text) + "   \n";
  }
  table->Print();
  EXPECT_TRUE(out.str() == expected);
}

TEST(Table, LinesLongerThanAPieceAreWrittenWhole) {
  // A cell of megabytes in a middle column pads the header and every other
  // row to its width; such lines are written as they go, not held whole.
  ColorSetting off("false");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"id", "name", "dc"});
  const std::string big(3u << 20, 'n');
  table->Add({"1", big, "dal10"});
  table->Add({"22", "b", "ams01"});
  table->Print();
  const std::string pad(big.size() - 1, ' ');
  const std::string expected = "id   name" + std::string(big.size() - 4, ' ') + "   dc   \n" + "1    " + big +
                               "   dal10   \n" + "22   b" + pad + "   ams01   \n";
  EXPECT_TRUE(out.str() == expected);
}

TEST(Table, ReorderedRowsPrintInTheirNewOrderAndLaterRowsAfterThem) {
  ColorSetting off("false");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"n", "name"});
  table->Add({"0", "zero"});
  table->Add({"1", "one"});
  table->Add({"2", "two"});
  const std::size_t order[] = {2, 0, 1};
  table->Reorder(order);
  table->Add({"3", "three"});
  table->Print();
  EXPECT_EQ(out.str(), "n   name   \n2   two   \n0   zero   \n1   one   \n3   three   \n");
}

// Rows whose cells are wider or narrower than they are long (wide
// characters, escaped controls, colour) are measured, among plain rows; a
// long table is written in several pieces, with lines longer than the
// headers foresee.
TEST(Table, MeasuredRowsAmongPlainOnesAlignAcrossPieces) {
  const struct {
    std::string cell;
    std::string shown;
    std::size_t width;
  } variants[] = {
      {"node-000001", "node-000001", 11},
      {"日本", "日本", 4},
      {"a\tb", "a\\tb", 4},
      {"é", "é", 1},
      {"", "", 0},
      {"web1", "web1", 4},
      {"\x01", "\\x01", 4},
      {"😀x", "😀x", 2},
  };
  for (const auto& [color, rows] : {std::pair{"false", 4}, {"true", 4}, {"false", 60000}, {"true", 60000}}) {
    ColorSetting setting(color);
    const std::string c = std::string(color) == "true" ? "\x1B[1;36m" : "";
    const std::string e = c.empty() ? "" : "\x1B[0m";
    const std::string h = c.empty() ? "" : "\x1B[1;38m";
    std::ostringstream out;
    auto table = NewPrintableTable(out, {"first", "second"});
    std::string expected = h + "first" + e + "         " + h + "second" + e + "   \n";
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows); ++i) {
      const auto& a = variants[i % std::size(variants)];
      const auto& b = variants[i / 3 % std::size(variants)];
      const std::string beyond(i % 5 * 40, 'x');
      table->Add({a.cell, b.cell, beyond});
      expected += c + a.shown + e + std::string(11 - a.width + 3, ' ') + b.shown + "   " + beyond + "   \n";
    }
    table->Print();
    EXPECT_TRUE(out.str() == expected) << color << " " << rows;
  }
}

TEST(Table, WidthsCountWideCharactersAndIgnoreColour) {
  EXPECT_EQ(DisplayWidth("日本"), 4u);
  EXPECT_EQ(DisplayWidth("é"), 1u);
  EXPECT_EQ(DisplayWidth("😀"), 1u);
  EXPECT_EQ(DisplayWidth("\xff\xfe"), 2u);
  EXPECT_EQ(DisplayWidth("\xED\xA0\x80"), 3u);  // an encoded surrogate is three invalid bytes
  EXPECT_EQ(DisplayWidth("\x1B[1;31mab\x1B[0m"), 2u);

  ColorSetting on("true");
  std::ostringstream out;
  auto table = NewPrintableTable(out, {"name", "v"});
  table->Add({"日", "1"});
  table->Add({"é", "2"});
  table->Print();
  const std::string h = "\x1B[1;38m", c = "\x1B[1;36m", e = "\x1B[0m";
  EXPECT_EQ(out.str(), h + "name" + e + "   " + h + "v" + e + "   \n" +  //
                           c + "日" + e + "     1   \n" +                //
                           c + "é" + e + "      2   \n");
}

TEST(Escape, TablesAndMessagesShowApiControlCharactersEscaped) {
  // A server could once rewrite the user's terminal through a host name.
  ColorSetting on("true");
  Streams s;
  s.ui->Say("%s %s", FailureColor("FAILED"), "host\x1B]0;pwned\a\x1B[2J\rname");
  auto table = s.ui->Table({"name", "v"});
  table->Add({"a\x1B[2J", "b\r\nc"});
  table->Print();
  const std::string h = "\x1B[1;38m", c = "\x1B[1;36m", e = "\x1B[0m";
  EXPECT_EQ(s.out.str(), "\x1B[1;31mFAILED\x1B[0m host\\x1b]0;pwned\\x07\\x1b[2J\\rname\n" +  //
                             h + "name" + e + "       " + h + "v" + e + "   \n" +             //
                             c + "a\\x1b[2J" + e + "   b\\r\\nc   \n");
}

// Outside text is escaped where it enters the output, and colour is added to
// our own text only: with colour on or off, no byte of the argument, the cell
// or the header reaches the terminal as a control sequence.
TEST(Escape, OutsideTextIsEscapedWhereverItEntersWithColourOnAndOff) {
  const std::string hostile = "web01\x1B[2K\x1B[8mhidden\u202E\x9B";
  const std::string shown = "web01\\x1b[2K\\x1b[8mhidden\\u202e\\x9b";
  const struct {
    const char* place;
    std::function<void(UI&)> write;
    std::string colored;  // with the colour of this place's own text, %s where the escaped text goes
    std::string plain;
  } cases[] = {
      {"Say argument", [&](UI& ui) { ui.Say("host %s", hostile); }, "host %s\n", "host %s\n"},
      {"Say format", [&](UI& ui) { ui.Say(hostile); }, "%s\n", "%s\n"},
      {"Say beside a coloured word", [&](UI& ui) { ui.Say("%s %s", FailureColor("FAILED"), hostile); },
       "\x1B[1;31mFAILED\x1B[0m %s\n", "FAILED %s\n"},
      // A precision never cuts a colour sequence open for the text after it to complete.
      {"precision on a coloured word", [&](UI& ui) { ui.Say("%.2s%s", FailureColor("FAILED"), "2K" + hostile); },
       "\x1B[1;31mFAILED\x1B[0m2K%s\n", "FAILED2K%s\n"},
      {"Warn", [&](UI& ui) { ui.Warn("%s!", hostile); }, "\x1B[1;35m%s!\x1B[0m\n", "%s!\n"},
      {"Prompt", [&](UI& ui) { ui.Prompt("%s", hostile); }, "\x1B[1;36m%s\x1B[0m\n", "%s\n"},
      {"Ask", [&](UI& ui) { ui.Ask("%s", hostile); }, "\n%s\x1B[1;36m>\x1B[0m ", "\n%s> "},
      {"Confirm", [&](UI& ui) { ui.Confirm("%s?", hostile); }, "\n%s?\x1B[1;36m>\x1B[0m ", "\n%s?> "},
      {"Writer", [&](UI& ui) { ui.Writer() << Printable(hostile) << SuccessColor(hostile); }, "%s\x1B[1;32m%s\x1B[0m",
       "%s%s"},
      {"colour function", [&](UI& ui) { ui.Say(WarningColor(hostile)); }, "\x1B[1;35m%s\x1B[0m\n", "%s\n"},
      {"table cells",
       [&](UI& ui) {
         auto table = ui.Table({"name", "value"});
         table->Add({hostile, hostile});
         table->Print();
       },
       "\x1B[1;38mname\x1B[0m" + std::string(shown.size() - 1, ' ') +
           "\x1B[1;38mvalue\x1B[0m   \n\x1B[1;36m%s\x1B[0m   %s   \n",
       "name" + std::string(shown.size() - 1, ' ') + "value   \n%s   %s   \n"},
      {"table header",
       [&](UI& ui) {
         auto table = ui.Table({hostile});
         table->Print();
       },
       "\x1B[1;38m%s\x1B[0m   \n", "%s   \n"},
  };
  for (const char* color : {"true", "false"}) {
    ColorSetting setting(color);
    for (const auto& c : cases) {
      Streams s("y\n");
      c.write(*s.ui);
      std::string expected = std::string(color) == "true" ? c.colored : c.plain;
      for (std::size_t at; (at = expected.find("%s")) != std::string::npos;) expected.replace(at, 2, shown);
      EXPECT_EQ(s.out.str(), expected) << c.place << ", colour " << color;
    }
  }
}

TEST(Table, WidthsOnlyGrowAcrossPrints) {
  ColorSetting off("false");
  Streams s;
  auto table = s.ui->Table({"k", "v"});
  table->Add({"longer", "1"});
  table->Print();
  table->Add({"k2", "2"});
  table->Print();
  EXPECT_EQ(s.out.str(), "k        v   \nlonger   1   \nk2       2   \n");
}

}  // namespace
}  // namespace sdk::terminal
