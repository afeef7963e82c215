#include "sdk/format/utf8.h"
#include "sdk/plugin/plugin.h"

namespace sdk::plugin {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A JSON string as the host's reader expects it: besides the mandatory escapes,
// < > & and the line and paragraph separators are escaped; bytes that are not
// UTF-8 become U+FFFD so the document stays valid.
void appendString(std::string& out, std::string_view text) {
  out += '"';
  // Runs of characters written as they are go out whole.
  const auto plain = [](unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const format::Rune rune = format::DecodeRune(text, i);
    if (!rune.valid) {
      out += "\\ufffd";
    } else if (rune.code == 0x2028 || rune.code == 0x2029) {
      out += rune.code == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(i, rune.length));
    }
    i += rune.length;
  }
  out += '"';
}

void appendField(std::string& out, std::string_view key, std::string_view value) {
  appendString(out, key);
  out += ':';
  appendString(out, value);
}

void appendVersion(std::string& out, std::string_view key, const VersionType& version) {
  appendString(out, key);
  out += ":{\"Major\":" + std::to_string(version.Major) + ",\"Minor\":" + std::to_string(version.Minor) +
         ",\"Build\":" + std::to_string(version.Build) + "}";
}

}  // namespace

std::string VersionType::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::string Command::FullName() const {
  const std::string joined = Namespace + " " + Name;
  const auto first = joined.find_first_not_of(" \t\n\r\v\f");
  if (first == std::string::npos) return {};
  return joined.substr(first, joined.find_last_not_of(" \t\n\r\v\f") - first + 1);
}

std::vector<std::string> Command::FullNames() const {
  std::vector<std::string> names{FullName()};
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
      out += flag.HasValue ? ",\"HasValue\":true}" : ",\"HasValue\":false}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace sdk::plugin
