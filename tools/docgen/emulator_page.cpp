// nb-emulator(1): the options and fault switches as the emulator's own --help states
// them, and the users of the seed built into it.
#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>

#include "docgen.h"
#include "plugin/metadata/metadata.h"

namespace docgen {
namespace {

using nlohmann::json;

// The seed keeps only salted hashes of the portal passwords; these are checked against them.
struct PortalPassword {
  const char* user;
  const char* password;
};
// EmulatorPage prints these passwords after checking them. A user added to the seed, or a password
// changed there, needs the matching entry here, or the page is not generated.
constexpr PortalPassword kPortalPasswords[] = {
    {"demo", "Demo-Portal-2024!"}, {"keyless", "Keyless-Portal-2024!"}, {"ops", "Ops-Portal-2024!"}};

// Two lowercase digits per byte, so the value 10 gives "0a" and a digest has 64 characters. The
// result is compared as text with the seed's hash, so case and padding matter.
std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// "--error-rate" -> "errorRate", the member of the fault document.
std::string faultMember(std::string_view option) {
  // The option must begin with two dashes, which are cut off unchecked, and a lowercase letter
  // must follow each later dash, since the uppercase form is computed by shifting from 'a' to 'A'.
  std::string member;
  bool upper = false;
  for (char c : option.substr(2)) {
    if (c == '-') {
      upper = true;
    } else {
      member += upper ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return member;
}

// One option line of the help text, split at the first run of two spaces. The term may hold
// several options with their placeholders.
struct HelpOption {
  std::string term;  // "--port N"
  std::string text;
};

// Strips spaces only; tabs stay. Text made of spaces alone becomes empty.
std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The option lines of the help text ("  --port N     port; ..."), and the paragraph before them.
void parseHelp(std::string_view help, std::vector<HelpOption>& options, std::string& description) {
  std::size_t start = 0;
  while (start < help.size()) {
    std::size_t end = help.find('\n', start);
    // A last line without a newline runs to the end of the text; start then lies past the end and
    // the loop stops.
    if (end == std::string_view::npos) end = help.size();
    const std::string_view line = help.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("  --")) {
      // The search starts after the indentation. In "  --port N     port" it finds position 10, so
      // the term is the 8 characters "--port N"; the single space inside it does not split it.
      // Without a gap the whole line is the term and the text is empty.
      const std::size_t gap = line.find("  ", 2);
      options.push_back({trim(line.substr(2, gap - 2)), gap == std::string_view::npos ? "" : trim(line.substr(gap))});
    } else if (!line.empty() && !line.starts_with("Usage:") && options.empty()) {
      description += trim(line) + "\n";
    }
  }
}

std::string optionTerm(const std::string& term) {
  // "--cert FILE --key FILE": names bold, placeholders italic.
  std::string text;
  std::size_t start = 0;
  while (start < term.size()) {
    std::size_t end = term.find(' ', start);
    if (end == std::string::npos) end = term.size();
    const std::string word = term.substr(start, end - start);
    if (!text.empty()) text += ' ';
    // The font marks are added after RoffCode has run, since it would escape their backslashes.
    // Each word returns to the roman font, so the space between words is never bold or italic.
    text += (word.starts_with("--") ? "\\fB" : "\\fI") + RoffCode(word) + "\\fR";
    start = end + 1;
  }
  return text;
}

// Goes through fmt, which fills in the version; a literal brace added here must be doubled.
constexpr const char* kHead = R"(.TH NB\-EMULATOR 1 "" "nimbrel {version}" "User Commands"
.SH NAME
nb\-emulator \- a local stand\-in for the Nimbrel API
.SH SYNOPSIS
.B nb\-emulator
.RI [ options ]
.SH DESCRIPTION
)";

// Also a fmt template: {key} is filled with the demo user's API key, and the doubled braces in the
// curl lines come out as single ones.
constexpr const char* kControl = R"(.SH CONTROL ENDPOINTS
Outside
.B /rest
and
.BR /xmlrpc ,
without authentication:
.TP
.B GET /_emulator/requests
The request log (keys, tokens and passwords left out).
.TP
.B POST /_emulator/reset\-log
Empties the log.
.TP
.BR GET ", " "POST /_emulator/faults"
Reads or replaces the fault switches; members left out are off.
.TP
.B GET /_emulator/state
The whole account, in the seed's format.
.TP
.B POST /_emulator/reset
Back to the starting account and faults, with an empty log.
.SH EXAMPLES
Start on a fixed port and point the plug\-in at it:
.PP
.RS 4
.nf
nb\-emulator \-\-port 8765 &
export NB_USERNAME=demo
export NB_API_KEY={key}
export NB_ENDPOINT_URL=http://127.0.0.1:8765/rest/v3.1
corvane nb vs\-list
.fi
.RE
.PP
Answer half of the requests with an HTML error page, then switch that off:
.PP
.RS 4
.nf
curl \-d '{{"htmlRate": 0.5}}' http://127.0.0.1:8765/_emulator/faults
curl \-d '{{}}' http://127.0.0.1:8765/_emulator/faults
.fi
.RE
.SH EXIT STATUS
0 after SIGINT or SIGTERM; 1 when the seed, the certificate or the port cannot be
used, or the account cannot be saved; 2 for a wrong option.
.SH SEE ALSO
.BR nimbrel (1)
)";

}  // namespace

// Builds the page in two passes: it first parses the help text and checks every seeded user, and
// only then puts the sections together. On failure it sets error and returns an empty string; on
// success it leaves error untouched, so the caller should pass it in empty.
std::string EmulatorPage(std::string_view help, const json& seed, std::string& error) {
  std::vector<HelpOption> options;
  std::string description;
  parseHelp(help, options, description);
  // A help text whose layout no longer matches parseHelp stops here instead of giving a page with
  // an empty options section.
  if (options.empty()) {
    error = "the emulator's --help lists no options";
    return {};
  }
  // A seed without users is accepted: the users section then has only its introduction and the
  // example an empty key.
  const json users = seed.value("users", json::array());
  std::string demoKey;
  std::string usersText;
  for (const json& user : users) {
    const std::string name = user.value("username", "");
    const auto known = std::ranges::find_if(kPortalPasswords, [&](const auto& p) { return name == p.user; });
    // The end test must come first, as the second test reads through known. The hash is taken over
    // the salt followed by the password, in that order.
    if (known == std::end(kPortalPasswords) ||
        sha256Hex(user.value("_passwordSalt", "") + known->password) != user.value("_passwordHash", "")) {
      error = fmt::format("the portal password of the seeded user '{}' is not known to the generator", name);
      return {};
    }
    std::string key;
    // With several keys the last one is shown; with none the key stays empty and the text below
    // tells how to create one.
    for (const json& k : user.value("apiAuthenticationKeys", json::array())) key = k.value("authenticationKey", "");
    // Kept for the export line of the example in kControl, which signs in as demo.
    if (name == "demo") demoKey = key;
    usersText += fmt::format(".TP\n.B {}\nid {}, portal password \\fB{}\\fR, ", RoffCode(name), user.value("id", 0),
                             RoffCode(known->password));
    usersText += key.empty() ? "no API key (\\fBcorvane nb config\\fR with the portal password creates one).\n"
                             : "API key\n.br\n\\fB" + key + "\\fR\n";
  }

  std::string page = fmt::format(fmt::runtime(kHead), fmt::arg("version", plugin::metadata::PLUGIN_VERSION.String()));
  page += RoffText(description);
  page += ".SH OPTIONS\n";
  std::string faults;
  for (const HelpOption& option : options) {
    // The 7 characters of the prefix are cut off below. Fault options are collected apart so that
    // they follow the ordinary ones in a section of their own, whatever their order in the help
    // text.
    if (option.text.starts_with("fault: ")) {
      // Cuts the placeholder off before the conversion: a term "--error-rate P" would give
      // "--error-rate" and then errorRate. A term without a space is used whole.
      const std::string member = faultMember(option.term.substr(0, option.term.find(' ')));
      faults += ".TP\n" + optionTerm(option.term) + "\n" + RoffText(option.text.substr(7)) + " (member \\fB" + member +
                "\\fR of the fault document).\n";
    } else {
      page += ".TP\n" + optionTerm(option.term) + "\n" + RoffText(option.text) + "\n";
    }
  }
  // Written out here rather than taken from the parsed options, because parseHelp accepts only
  // lines that begin with two dashes after the indentation.
  page += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint the options and end.\n";
  page +=
      ".SH FAULT SWITCHES\nGiven as options at the start, or later as a JSON document posted to\n"
      ".BR /_emulator/faults :\n" +
      faults;
  page +=
      ".SH SEEDED USERS\nThe built\\-in account has these users; the REST interface takes the user name and\n"
      "the API key by basic authentication.\n" +
      usersText;
  page += fmt::format(fmt::runtime(kControl), fmt::arg("key", demoKey));
  return page;
}

// Fixed text in which only the package version is filled in. The time limit, the host version
// 1.0.0 and the search order repeat what plugins.cpp and plugins.h define, so a change to
// kHandshakeLimit, kHostVersion or PluginFolders must be made here too. The version in the title
// line is the plug-in's, not kHostVersion.
std::string CorvanePage() {
  return fmt::format(R"(.TH CORVANE 1 "" "nimbrel {}" "User Commands"
.SH NAME
corvane \- a minimal corvane host that starts plug\-ins
.SH SYNOPSIS
.B corvane
.RB [ help ]
.br
.B corvane
.I namespace
.br
.B corvane
.I namespace command
.RI [ arguments ]
.SH DESCRIPTION
A small stand\-in for the corvane command\-line host, shipped in the package
.B nimbrel\-emulator
to try the commands of
.BR nimbrel (1);
do not install it beside the real host.
It starts only programs put in a plug\-in folder for it, never the other programs of its own
folder, and asks each with the argument
.B SendMetadata
for its handshake document (within 10 seconds). It searches, in this order: the folder named by
.B CORVANE_PLUGIN_PATH
(each executable file a plug\-in); the plug\-in repository folder
.I ~/.corvane/plugins
(or under
.BR CORVANE_HOME ),
where each plug\-in has a folder of its name, as
.IR ~/.corvane/plugins/nimbrel/nimbrel ;
and its system plug\-in folder
.I lib/corvane/plugins
beside its own folder,
.I /usr/lib/corvane/plugins
when installed, which holds a link to
.IR /usr/lib/nimbrel/nimbrel .
Of plug\-ins with the same name the first found is used.
A plug\-in that needs a newer host than version 1.0.0 is left out.
.PP
.B corvane help
lists the namespaces and commands of all plug\-ins;
.B corvane
.I namespace
lists the commands of one;
.B corvane
.I namespace command arguments
replaces itself with the plug\-in, started with
.I command
and the
.IR arguments ,
so the plug\-in reads and writes the terminal directly.
.SH ENVIRONMENT
.TP
.B CORVANE_PLUGIN_PATH
A folder of plug\-in executables, searched first.
.TP
.B CORVANE_HOME
The folder that holds
.IR .corvane ,
instead of the home folder.
.SH EXIT STATUS
The plug\-in's exit status; 0 after the listings; 1 for an unknown namespace or command, or
a plug\-in that cannot be started.
.SH SEE ALSO
.BR nimbrel (1),
.BR nb\-emulator (1)
)",
                     plugin::metadata::PLUGIN_VERSION.String());
}

}  // namespace docgen
