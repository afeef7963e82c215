// nimbrel(1): every command of the catalogue with its options and an example, then
// what the program reads from its surroundings and how it ends.
#include <fmt/format.h>

#include <algorithm>

#include "docgen.h"
#include "plugin/metadata/metadata.h"

namespace docgen {
namespace {

using plugin::metadata::Entry;
using sdk::cli::Flag;
using sdk::cli::FlagKind;

// The option's names as typed, with a placeholder for a value.
std::string flagNames(const Flag& flag) {
  std::string text;
  // The first name goes in without a comma, each later one after ", ".
  for (const std::string& name : sdk::cli::FlagNames(flag.names)) {
    if (!text.empty()) text += ", ";
    // A one-letter name gets one dash, a longer one two: "f" becomes \fB\-f\fR and "force" becomes
    // \fB\-\-force\fR. The dashes pass through RoffCode with the name, so they are printed as real
    // minus signs that can be copied into a shell.
    text += "\\fB" + RoffCode((name.size() == 1 ? "-" : "--") + name) + "\\fR";
    // Added inside the loop, so the placeholder follows each name and not just the last: names "d"
    // and "datacenter" read "-d value, --datacenter value". A switch takes no value and gets none.
    if (flag.kind != FlagKind::Switch) text += " \\fIvalue\\fR";
  }
  return text;
}

// Builds the body of an option's paragraph from its usage text, a remark on repetition and the
// accepted values. It ends without a newline, which NimbrelPage adds.
std::string flagHelp(const Entry& entry, const Flag& flag) {
  std::string text = RoffText(flag.usage);
  if (flag.kind == FlagKind::TextList || flag.kind == FlagKind::IntegerList) {
    // Some usage texts may already say this in their own words; the search for that phrase keeps
    // the remark from appearing twice. It is case-sensitive, so a differently written phrase gets
    // the remark as well.
    if (flag.usage.find("multiple occurrence") == std::string::npos) text += " (may be given more than once)";
  }
  const auto names = sdk::cli::FlagNames(flag.names);
  for (const auto& choices : entry.choices) {
    // Choices belong to the command and name their option by a single name, while a flag may have
    // several. Comparing with all of the flag's names finds the choices whichever name they were
    // listed under.
    if (std::ranges::find(names, choices.option) == names.end()) continue;
    std::string list;
    for (const auto& value : choices.values) list += (list.empty() ? "" : ", ") + RoffCode(value);
    // roff reads a request only at the start of a line, hence the newline before .br. The break
    // puts the values on a line of their own below the usage: values "a" and "b" give "One of: a,
    // b."
    text += "\n.br\nOne of: " + list + ".";
  }
  return text;
}

// This text is a fmt format string: {version} is filled in by NimbrelPage, and a literal brace
// would have to be doubled. It is also finished roff, so backslashes and dashes are escaped by
// hand and do not go through RoffText. Requests such as .BR switch between bold and roman with
// each argument, so in '.BR \-h ", " \-\-help ,' the names are bold and the commas are not.
constexpr const char* kHead = R"(.TH NIMBREL 1 "" "nimbrel {version}" "User Commands"
.SH NAME
nimbrel \- Nimbrel cloud commands for the corvane command\-line host
.SH SYNOPSIS
.B corvane nb
.I command
.RI [ options ]
.RI [ identifier ]
.br
.B corvane nb
.RB [ \-\-help | \-\-version ]
.br
.B nimbrel SendMetadata
.SH DESCRIPTION
.B nimbrel
is a plug\-in of the
.B corvane
host.
It adds the namespace
.BR nb ,
whose commands manage the virtual servers, images, DNS records and API credentials
of a Nimbrel cloud account over HTTPS, by REST with JSON or by XML\-RPC.
The host starts
.B nimbrel
once for each command, with the words that follow
.BR "corvane nb" ;
with the single argument
.B SendMetadata
it answers the host's handshake, a JSON document of its commands and options.
.PP
Commands that change a server, order something or rewrite DNS records ask for a
confirmation first, unless
.B \-f
or
.B \-\-force
is given.
An
.I identifier
is the numeric id of a virtual server, as
.B corvane nb vs\-list
shows it.
Options may stand before or after the identifier.
Every command takes
.BR \-h ", " \-\-help ,
which prints its help page.
)";

// Appended as it stands, without fmt, so braces need no doubling here. None of it is derived from
// the catalogue: a change to the filters, JSON members, settings, files or exit statuses has to be
// carried over by hand. In both raw strings a closing parenthesis directly followed by a double
// quote would end the literal.
constexpr const char* kTail = R"(.SH FILTERS
The values of the
.B vs\-list
options
.BR \-\-hostname ", " \-\-domain ", " \-\-datacenter " and " \-\-tag
and of the
.B image\-list
option
.B \-\-name
are compared by the API.
A plain value must match exactly.
A value that starts with one of these operators, a blank and a text compares
otherwise (text comparisons ignore letter case):
.TP
.B "*= \fItext\fP"
contains the text (also
.BR "~ \fItext\fP" )
.TP
.B "^= \fItext\fP"
starts with the text
.TP
.B "$= \fItext\fP"
ends with the text
.TP
.B "_= \fItext\fP"
equals the text, ignoring letter case
.TP
.B "!= \fItext\fP"
differs from the text
.TP
.BR "!*= \fItext\fP" ", " "!~ \fItext\fP" ", " "!^= \fItext\fP" ", " "!$= \fItext\fP"
the negations of the above
.PP
Quote the value for the shell:
.PP
.RS 4
.nf
corvane nb vs\-list \-\-hostname '*= web' \-\-datacenter dal10
corvane nb image\-list \-\-name '^= Ubuntu'
.fi
.RE
.SH JSON OUTPUT
Every command takes
.BR "\-\-output json" :
it then prints its result as one JSON document on standard output instead of a table
or a sentence (the default,
.BR "\-\-output table" ).
The document is never coloured or translated and is the same over REST and XML\-RPC for
the same answers; records keep the API's member names and order, members the API did not
send are left out, and the indent is two blanks.
Standard output holds the whole document or nothing: questions, progress and messages go
to standard error, and a failure, a usage message, a command line that does not parse and
an answer of no to a question ("Aborted.") leave standard output empty and end with
status 1.
.PP
.BR vs\-list ,
.BR vs\-credentials " and " image\-list
print an array of the records they read,
.B vs\-detail
the server (its passwords only with
.BR \-\-passwords ),
.B vs\-options
the API's order options.
The other commands print an object whose members are named below; a member, once
printed, keeps its name and meaning.
.TP
.B id
The server the command acted on; for
.BR vs\-create ,
the new server, first.
.TP
.B result
The API's answer:
.B true
or
.B false
(the server did not change; the status is still 0) for
.BR vs\-cancel ", " vs\-pause ", " vs\-resume ", " vs\-power\-on ", " vs\-power\-off ", " vs\-reboot " and " vs\-rescue ;
the text, "1" when the reload started, for
.BR vs\-reload ;
.B true
for
.BR vs\-edit .
.TP
.B ready
.B vs\-ready
and
.BR "vs\-create \-\-wait" :
whether the server is ready.
.TP
.B order
.BR vs\-create :
the order as built from the options (the API's Virtual_Guest members); with
.B \-\-test
the order the API verified, and the only member.
.TP
.B server
.BR vs\-create :
the new server as the API returned it, its passwords left out.
.TP
.B template
.BR "vs\-create \-\-export" :
the file written.
.TP
.B receipt
.BR vs\-upgrade :
the API's order receipt.
.TP
.B transaction
.BR vs\-capture :
the archive transaction the API started.
.TP
.B allDisks
.BR vs\-capture :
whether
.B \-\-all
was given.
.TP
.BR aRecord ", " ptrRecord ", " aaaaRecord
.BR vs\-dns\-sync :
each DNS record written, as the API created it or as it was edited.
.TP
.BR endpoint ", " username ", " apiKey ", " timeout
.BR config :
each setting in effect as an object of its
.B value
(the API key masked) and its
.BR source :
a file, a variable, or
.B built\-in
for the built\-in endpoint; a setting set nowhere is left out.
Without
.B \-\-list
the questions go to standard error and the document is that of
.B \-\-list
once the settings are stored.
.PP
.RS 4
.nf
corvane nb vs\-list \-\-output json | jq \-r '.[] | .id'
corvane nb vs\-create \-H web09 \-D example.com \-c 2 \-m 4096 \-d dal10 \-o UBUNTU_LATEST \-f \-\-output json | jq \-r .id
.fi
.RE
.SH CREDENTIALS
Each of the user name, the API key and the endpoint is taken from the first of
these that holds it:
.IP 1. 4
the plug\-in file, written by
.BR "corvane nb config" ;
.IP 2. 4
the environment variables
.BR NB_USERNAME ", " NB_API_KEY ", " NB_ENDPOINT_URL ;
.IP 3. 4
the environment variables
.BR NIMBREL_USERNAME ", " NIMBREL_API_KEY ", " NIMBREL_ENDPOINT_URL ;
.IP 4. 4
the file
.IR ~/.nimbrel ;
.IP 5. 4
for the endpoint only, the built\-in
.BR https://api.nimbrel.net/rest/v3 .
.PP
An endpoint whose path contains
.B /xmlrpc/
is reached by XML\-RPC, any other by REST.
The paths the API serves are
.BR /rest/v3 ", " /rest/v3.1 " and " /xmlrpc/v3.1 .
.SH ENVIRONMENT
.TP
.BR NB_USERNAME ", " NIMBREL_USERNAME
The API user name.
.TP
.BR NB_API_KEY ", " NIMBREL_API_KEY
The API key of that user.
.TP
.BR NB_ENDPOINT_URL ", " NIMBREL_ENDPOINT_URL
The API endpoint, for example
.BR https://api.nimbrel.net/rest/v3.1 .
.TP
.B NB_PUBLIC_BASE_URL
Base URL of the public API (default
.BR https://api.nimbrel.net ).
The public endpoint that
.B corvane nb config
offers is this URL with
.BR /rest/v3.1 ;
its password login goes to this URL with
.BR /xmlrpc/v3.1 .
.TP
.B NB_PRIVATE_BASE_URL
Base URL of the API on the private network (default
.BR https://api.service.nimbrel.net ).
The private endpoint that
.B corvane nb config
offers is this URL with
.BR /rest/v3.1 .
.TP
.B CORVANE_HOME
The folder that holds the host's folder
.I .corvane
(default: the home folder).
.TP
.B CORVANE_TRACE
.B true
writes every API request and answer to standard error, credentials left out;
it overrides the host file's
.BR Trace .
.TP
.B CORVANE_COLOR
.B true
or
.B false
turns coloured output on or off; otherwise colour is used on a terminal only, and not when
.B NO_COLOR
is set to any non-empty text or
.B TERM
is
.BR dumb .
Text from the API is never coloured: its control characters are shown escaped.
.TP
.BR NO_COLOR ", " TERM
See
.BR CORVANE_COLOR .
.TP
.B CF_HOME
The folder that holds
.I .cf/config.json
(default: the home folder).
.TP
.B HOME
The home folder.
.TP
.BR LC_ALL ", " LC_MESSAGES ", " LANG
The language of messages when the host file sets no
.BR Locale .
.TP
.BR CURL_CA_BUNDLE ", " SSL_CERT_FILE
A file of certificate authorities to trust instead of the system's.
.TP
.BR https_proxy ", " HTTPS_PROXY ", " http_proxy ", " no_proxy
The proxy to reach the API through, and the hosts to reach directly.
.SH FILES
.TP
.I ~/.corvane/config.json
The host file: the
.BR Locale ,
.B Trace
and
.B HTTPTimeout
(seconds; 0 keeps the default of 60) settings.
Created with defaults when missing.
.TP
.I ~/.corvane/plugins/nimbrel/config.json
The plug\-in file:
.BR NimbrelUsername ", " NimbrelApiKey " and " NimbrelApiEndpoint ,
written by
.B corvane nb config
with mode 0600.
.TP
.I ~/.nimbrel
Read only, an INI file whose section
.B [nimbrel]
may hold
.BR username ,
.B api_key
and
.BR endpoint_url .
.TP
.I ~/.cf/config.json
The login state of the host, created with defaults when missing.
.SH EXIT STATUS
.TP
.B 0
Success, including an answer of false to a lifecycle command, a server that is not
ready by the deadline, and a help page.
Without
.B \-\-output json
also after a usage message ("Incorrect Usage." for a wrong number of arguments,
missing or clashing options or an order that cannot be built), a command line that
could not be parsed, and an answer of no to a question ("Aborted.").
.TP
.B 1
A command failed; its error is on standard error.
This covers an identifier that is not a number and a value outside the list of
.BR \-\-sortby ", " \-\-columns ", " \-\-output
or the port speeds.
With
.B \-\-output json
also every usage message, command line that could not be parsed and answer of no;
standard output is then empty.
Also a host or plug\-in configuration file that could not be read.
.TP
.B 2
A quiet abort; no command ends so.
.TP
.B 3
An unknown command word or help topic.
.SH SEE ALSO
.BR nb\-emulator (1)
)";

}  // namespace

// Returns the whole page, or an empty text with the reason in error. On success error is left
// untouched, so the caller has to pass it in empty, as main does, to tell the two apart.
std::string NimbrelPage(std::string& error) {
  // Kept by value, so the entries outlive the catalogue object they come from and the references
  // taken in the loop stay valid.
  const auto entries = plugin::metadata::BuildCatalogue().CLI_COMMANDS;
  const auto& examples = EXAMPLES();
  // Has to come before the loop, which uses the index of a command for its example too. With fewer
  // examples it would read past the end of the list, and surplus ones would go unnoticed.
  if (examples.size() != entries.size()) {
    error = fmt::format("{} examples for {} commands: give every command one example", examples.size(), entries.size());
    return {};
  }
  // fmt::runtime puts off the check of the format string until the page is built, so a stray brace
  // in kHead throws then instead of stopping the compilation.
  std::string page = fmt::format(fmt::runtime(kHead), fmt::arg("version", plugin::metadata::PLUGIN_VERSION.String()));
  page += ".SH COMMANDS\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const Example& example = examples[i];
    // Equal counts do not prove equal order, so each pair is compared. The test for empty
    // arguments stands before front(), which must not be called on an empty vector. If vs-pause's
    // example stood in the place of vs-list's, the error would read: the example of vs-list is
    // 'corvane nb vs-pause 100000001 -f'.
    if (example.command != entry.name || example.args.empty() || example.args.front() != entry.name) {
      error = fmt::format("the example of {} is '{}'", entry.name, CommandLine(example));
      return {};
    }
    page += ".SS " + RoffCode(entry.name) + "\n";
    // Prose goes through RoffText, which leaves dashes as hyphens; what the reader types goes
    // through RoffCode. The .br ends the description, so that the usage does not run on in the
    // same line.
    page += RoffText(entry.description) + "\n.br\n";
    page += "\\fB" + RoffCode(entry.usage) + "\\fR\n";
    for (const Flag& flag : entry.flags) {
      // .TP takes the next input line as the hanging tag and what follows as the indented body.
      // The names therefore have to stay on one line, with the help starting on the line after.
      page += ".TP\n" + flagNames(flag) + "\n" + flagHelp(entry, flag) + "\n";
    }
    // .nf keeps the command line from being filled and wrapped like prose, and .RS indents it.
    // Both are undone by .fi and .RE, or the next command's section would inherit them. The blank
    // in front of each argument and the quotes come from CommandLine.
    page += ".PP\n" + RoffText(example.note) + "\n.PP\n.RS 4\n.nf\n" + RoffCode(CommandLine(example)) + "\n.fi\n.RE\n";
  }
  // The page ends with a newline here, so the .SH that opens the tail stands at the start of a
  // line and is read as a request.
  return page + kTail;
}

}  // namespace docgen
