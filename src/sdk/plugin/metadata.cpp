/*
 * Writes the handshake JSON by appending to a single string in a fixed field order. Keys and text
 * values go through AppendJsonString for quoting and escaping, while numbers, booleans and
 * punctuation are written directly. The helpers write no separators, so EncodeMetadata places each
 * comma itself.
 */
#include "sdk/plugin/plugin.h"
#include "sdk/text/json_string.h"

namespace sdk::plugin {
namespace {

// Strings are written as the host's reader expects them (its encoder's style).
void appendField(std::string& out, std::string_view key, std::string_view value) {
  text::AppendJsonString(out, key, text::JsonStyle::HtmlSafe);
  out += ':';
  text::AppendJsonString(out, value, text::JsonStyle::HtmlSafe);
}

void appendVersion(std::string& out, std::string_view key, const VersionType& version) {
  text::AppendJsonString(out, key, text::JsonStyle::HtmlSafe);
  out += ":{\"Major\":" + std::to_string(version.Major) + ",\"Minor\":" + std::to_string(version.Minor) +
         ",\"Build\":" + std::to_string(version.Build) + "}";
}

}  // namespace

std::string VersionType::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

// Trimming covers an empty part: with no namespace and the name "list" the joined text is " list",
// first is 1, the last character is at 4, and the length is 4 - 1 + 1 = 4. When both parts are
// blank the result is empty.
std::string Command::FullName() const {
  const std::string joined = Namespace + " " + Name;
  const auto first = joined.find_first_not_of(" \t\n\r\v\f");
  if (first == std::string::npos) return {};
  return joined.substr(first, joined.find_last_not_of(" \t\n\r\v\f") - first + 1);
}

std::vector<std::string> Command::FullNames() const {
  std::vector<std::string> names{FullName()};
  // The alias is put in the Name position of a temporary command, so it is joined and trimmed
  // exactly as the real name is. The full name stays first in the list.
  if (!Alias.empty()) names.push_back(plugin::Command{Namespace, Alias, {}, {}, {}, {}}.FullName());
  return names;
}

std::string EncodeMetadata(const PluginMetadata& metadata) {
  std::string out = "{";
  appendField(out, "Name", metadata.Name);
  out += ',';
  appendVersion(out, "Version", metadata.Version);
  out += ',';
  appendVersion(out, "MinCliVersion", metadata.MinCliVersion);
  out += ",\"Namespaces\":[";
  // The comma goes before each element but the first, so an empty list is written as [] and no
  // trailing comma can appear. Commands and flags follow the same pattern.
  for (std::size_t i = 0; i < metadata.Namespaces.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    appendField(out, "Name", metadata.Namespaces[i].Name);
    out += ',';
    appendField(out, "Description", metadata.Namespaces[i].Description);
    out += '}';
  }
  out += "],\"Commands\":[";
  for (std::size_t i = 0; i < metadata.Commands.size(); ++i) {
    const Command& command = metadata.Commands[i];
    if (i > 0) out += ',';
    out += '{';
    appendField(out, "Namespace", command.Namespace);
    out += ',';
    appendField(out, "Name", command.Name);
    out += ',';
    appendField(out, "Alias", command.Alias);
    out += ',';
    appendField(out, "Description", command.Description);
    out += ',';
    appendField(out, "Usage", command.Usage);
    out += ",\"Flags\":[";
    for (std::size_t j = 0; j < command.Flags.size(); ++j) {
      const Flag& flag = command.Flags[j];
      if (j > 0) out += ',';
      out += '{';
      appendField(out, "Name", flag.Name);
      out += ',';
      appendField(out, "Description", flag.Description);
      // Both literals also carry the brace that closes the flag object.
      out += flag.HasValue ? ",\"HasValue\":true}" : ",\"HasValue\":false}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace sdk::plugin
