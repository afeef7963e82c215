// Reader of the INI-style API configuration file (~/.nimbrel). Names, values
// and sections are case-sensitive; nothing is unquoted or unescaped.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <utility>

#include "sdk/errors/errors.h"

namespace api::config {

using Section = std::map<std::string, std::string>;

// A line that is neither blank, comment, assignment nor section header.
// Attached to the error value of File::Load.
struct ErrSyntax {
  int Line = 0;
  std::string Source;
  std::string Error() const;
};

struct File {
  std::map<std::string, config::Section> Sections;

  // Reads the named file, a regular file of a few settings (sdk::configuration::ReadFile).
  sdk::errors::Status LoadFile(const std::string& filename);
  // Parses lines from the stream into the file; what was parsed before an error stays.
  sdk::errors::Status Load(std::istream& in);
  // The named section, created when absent.
  config::Section& Section(const std::string& name);
  // The value and true when both the section and the key exist.
  std::pair<std::string, bool> Get(const std::string& section, const std::string& key) const;
};

sdk::errors::Result<File> LoadFile(const std::string& filename);

}  // namespace api::config
