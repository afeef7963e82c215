// nb-docgen nimbrel-man FILE | corvane-man FILE | bash FILE | zsh FILE | emulator-man EMULATOR SEED FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "docgen.h"

namespace {

// Closing before the test matters: buffered text may reach the disk only then, so a full disk
// would otherwise go unnoticed.
bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "nb-docgen: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The standard output of "EMULATOR --help".
bool emulatorHelp(const std::string& emulator, std::string& help) {
  // popen hands the text to a shell; the quotes keep a path with blanks one word.
  FILE* pipe = popen(("'" + emulator + "' --help").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) help.append(buffer, n);
  // A non-zero exit status counts as failure even when some help text has arrived.
  return pclose(pipe) == 0;
}

}  // namespace

// FILE is the last argument in every mode. The status is 0 when the page is written, 1 when
// building or writing fails and 2 for a wrong command line.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::string error;
  std::string text;
  if (mode == "nimbrel-man" && argc == 3) {
    text = docgen::NimbrelPage(error);
  } else if (mode == "corvane-man" && argc == 3) {
    text = docgen::CorvanePage();
  } else if (mode == "bash" && argc == 3) {
    text = docgen::BashCompletion();
  } else if (mode == "zsh" && argc == 3) {
    text = docgen::ZshCompletion();
  } else if (mode == "emulator-man" && argc == 5) {
    std::string help;
    if (!emulatorHelp(argv[2], help)) {
      std::fprintf(stderr, "nb-docgen: '%s --help' failed\n", argv[2]);
      return 1;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream seed;
    seed << in.rdbuf();
    // With exceptions turned off, malformed JSON yields a discarded value, which the next test
    // reports together with a file that did not open.
    const auto json = nlohmann::json::parse(seed.str(), nullptr, false);
    if (!in || json.is_discarded()) {
      std::fprintf(stderr, "nb-docgen: cannot read the seed %s\n", argv[3]);
      return 1;
    }
    text = docgen::EmulatorPage(help, json, error);
  } else {
    std::fputs(
        "usage: nb-docgen nimbrel-man FILE | corvane-man FILE | bash FILE | zsh FILE | emulator-man EMULATOR SEED "
        "FILE\n",
        stderr);
    return 2;
  }
  // Tested before writing, so a page that failed to build leaves an existing FILE as it was.
  if (!error.empty()) {
    std::fprintf(stderr, "nb-docgen: %s\n", error.c_str());
    return 1;
  }
  return write(argv[argc - 1], text) ? 0 : 1;
}
