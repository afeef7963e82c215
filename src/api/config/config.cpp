/*
 * Reads INI text line by line into a map of sections, each a map from key to value, and looks
 * values up in it. A named file is first read whole and then parsed through a string stream, so
 * files and streams share one parser. Parsing adds to what the File already holds: a repeated key
 * takes the later value, and a repeated header continues the earlier section.
 */
#include "api/config/config.h"

#include <fmt/format.h>

#include <sstream>

#include "sdk/configuration/files.h"

namespace api::config {
namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ErrSyntax::Error() const { return fmt::format("invalid INI syntax on line {}: {}", Line, Source); }

sdk::errors::Status File::LoadFile(const std::string& filename) {
  // Only a regular file is read, and only so much of it: the path may name a
  // folder, a pipe that nobody writes to, or a device that never ends.
  NB_TRY_ASSIGN(const std::string text, sdk::configuration::ReadFile(filename));
  std::istringstream in(text);
  return Load(in);
}

sdk::errors::Status File::Load(std::istream& in) {
  std::string current;
  int lineNumber = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    ++lineNumber;
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // The first '=' splits the line, so "a=b=c" gives the key "a" and the value "b=c". A line that
    // starts with '=' has no key and ends as a syntax error. Assignments before the first header
    // go into the section named "".
    if (auto eq = line.find('='); eq != std::string_view::npos && eq > 0) {
      Section(current)[std::string(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
      continue;
    }
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      current = std::string(trim(line.substr(1, line.rfind(']') - 1)));
      Section(current);
      continue;
    }
    ErrSyntax syntax{lineNumber, std::string(line)};
    std::string text = syntax.Error();
    return sdk::errors::Fail(sdk::errors::Error::WithDetail(std::move(text), std::move(syntax)));
  }
  if (in.bad()) return sdk::errors::Fail(fmt::format("read error after line {}", lineNumber));
  return {};
}

config::Section& File::Section(const std::string& name) { return Sections[name]; }

// Looks up with find, since operator[] would add missing entries. The flag tells an empty value
// from an absent one.
std::pair<std::string, bool> File::Get(const std::string& section, const std::string& key) const {
  auto s = Sections.find(section);
  if (s == Sections.end()) return {"", false};
  auto k = s->second.find(key);
  if (k == s->second.end()) return {"", false};
  return {k->second, true};
}

sdk::errors::Result<File> LoadFile(const std::string& filename) {
  File file;
  NB_TRY(file.LoadFile(filename));
  return file;
}

}  // namespace api::config
