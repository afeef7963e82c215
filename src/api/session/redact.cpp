/*
 * Masks credentials in text meant for logs and messages, working on copies and leaving the input
 * as it was. The JSON and XML-RPC scanners look for member names and ask IsSecretMember whether to
 * replace the value that follows. RedactHead goes line by line, masks whole header values by
 * header name, and passes other lines to RedactUrlCredentials. None of them parses its input
 * fully; they copy through what they do not recognize.
 */
#include "api/session/redact.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "api/session/param.h"
#include "sdk/text/text.h"

namespace api::session {
namespace {

// Index just past the JSON string starting at pos (a quotation mark).
std::size_t endOfString(std::string_view s, std::size_t pos) {
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    // A backslash takes the next character with it, so an escaped quotation mark does not end the
    // string. An unterminated string runs to the end of the text.
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

std::size_t skipSpace(std::string_view s, std::size_t pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

}  // namespace

std::vector<Param> ShownArgs(std::string_view method, const std::vector<Param>& args) {
  std::vector<Param> shown = args;
  // Masks by position, since a positional argument has no member name for RedactJson to recognize.
  // The caller's arguments stay intact because they are still to be sent.
  if (method == "getPortalLoginToken" && shown.size() > 1) shown[1] = Param(std::string(kRedacted));
  return shown;
}

bool IsSecretMember(std::string_view name) {
  // Shared by RedactJson and RedactXmlRpc, so a name added here takes effect in both; the array's
  // size must grow with it.
  constexpr std::array<std::string_view, 5> kSecrets{"apiKey", "authToken", "hash", "authenticationKey", "password"};
  return std::ranges::find(kSecrets, name) != kSecrets.end();
}

std::string RedactJson(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (s[pos] != '"') {
      out += s[pos++];
      continue;
    }
    std::size_t end = endOfString(s, pos);
    std::string_view token = s.substr(pos, end - pos);
    out += token;
    pos = end;
    std::size_t colon = skipSpace(s, pos);
    // A string is a key only if a colon follows it, so a value that happens to read "password"
    // does not cause the next string to be masked.
    bool isKey = colon < s.size() && s[colon] == ':';
    if (!isKey || token.size() < 2 || !IsSecretMember(token.substr(1, token.size() - 2))) continue;
    std::size_t value = skipSpace(s, colon + 1);
    if (value < s.size() && s[value] == '"') {
      // Copies the colon and spacing as they stand, so {"hash": "abc"} becomes {"hash":
      // "********"}.
      out += s.substr(pos, value - pos);
      out += '"';
      out += kRedacted;
      out += '"';
      // Resumes after the whole original value, so nothing of it is copied or examined as a key.
      pos = endOfString(s, value);
    }
  }
  return out;
}

std::string RedactXmlRpc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t open = s.find("<name>", pos);
    if (open == std::string_view::npos) break;
    std::size_t nameStart = open + 6;
    std::size_t close = s.find("</name>", nameStart);
    if (close == std::string_view::npos) break;
    std::size_t after = close + 7;
    out += s.substr(pos, after - pos);
    pos = after;
    if (!IsSecretMember(s.substr(nameStart, close - nameStart))) continue;
    std::size_t valueOpen = s.find("<value>", pos);
    std::size_t valueClose = s.find("</value>", pos);
    if (valueOpen == std::string_view::npos || valueClose == std::string_view::npos || valueClose < valueOpen) break;
    // Everything between the value tags goes, type tags included:
    // <value><string>abc</string></value> becomes <value>********</value>. The closing tag is
    // copied with the text that follows.
    out += s.substr(pos, valueOpen + 7 - pos);
    out += kRedacted;
    pos = valueClose;
  }
  out += s.substr(pos);
  return out;
}

std::string RedactHead(std::string_view head) {
  std::string out;
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find('\n', pos);
    end = end == std::string_view::npos ? head.size() : end + 1;
    std::string_view line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    // Header names are case-insensitive, hence the lower case. A line without a colon, such as a
    // request line, gets an empty name and takes the URL branch, so colon is a real position where
    // the header is masked.
    const std::string name = sdk::text::ToLower(line.substr(0, colon == std::string_view::npos ? 0 : colon));
    if (name == "authorization" || name == "proxy-authorization" || name == "cookie" || name == "set-cookie") {
      out += line.substr(0, colon + 1);
      out += ' ';
      out += kRedacted;
      out += "\r\n";
    } else {
      out += RedactUrlCredentials(line);
    }
    pos = end;
  }
  return out;
}

std::string RedactUrlCredentials(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    const std::size_t authority = scheme + 3;
    // The URL runs to the next blank or quotation mark. Its user information
    // ends at the last "@" in it: a password may hold an unencoded "/" or "@",
    // and masking too much of a URL is better than showing a password.
    std::size_t end = authority;
    // Stopping at another "://" lets the next round treat a second URL in the same run of
    // characters separately, since the search resumes at end.
    while (end < text.size() && std::string_view("'\"<> \t\r\n").find(text[end]) == std::string_view::npos &&
           text.substr(end, 3) != "://") {
      ++end;
    }
    const std::size_t at = text.substr(authority, end - authority).rfind('@');
    out += text.substr(pos, authority - pos);
    if (at != std::string_view::npos) {
      out += kRedacted;
      out += text.substr(authority + at, end - authority - at);
    } else {
      out += text.substr(authority, end - authority);
    }
    pos = end;
  }
  out += text.substr(pos);
  return out;
}

}  // namespace api::session
