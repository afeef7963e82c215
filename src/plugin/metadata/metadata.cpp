/*
 * Declares the plug-in's commands as rows and turns those rows into the records the host receives.
 * A row ties a command's name, texts, options and fixed value lists to a function that constructs
 * the command object and runs it. BuildCatalogue calls T while it fills the rows, so the
 * translations must be installed first, and a later Install does not change rows already built.
 * GetPluginCommands then reads the finished rows and passes on their texts and flags; actions and
 * value lists stay behind for the plug-in's own use.
 */
#include "plugin/metadata/metadata.h"

#include "plugin/commands/config/config.h"
#include "plugin/commands/image/capture.h"
#include "plugin/commands/image/list.h"
#include "plugin/commands/virtual/create.h"
#include "plugin/commands/virtual/credentials.h"
#include "plugin/commands/virtual/detail.h"
#include "plugin/commands/virtual/dns_sync.h"
#include "plugin/commands/virtual/edit.h"
#include "plugin/commands/virtual/lifecycle.h"
#include "plugin/commands/virtual/list.h"
#include "plugin/commands/virtual/options.h"
#include "plugin/commands/virtual/ready.h"
#include "plugin/commands/virtual/upgrade.h"
#include "plugin/i18n/i18n.h"
#include "plugin/utils/columns.h"

namespace plugin::metadata {
namespace {

using i18n::T;
using Kind = sdk::cli::FlagKind;
namespace image = commands::image;
namespace virtual_ = commands::virtual_;

// The action of a command class C, constructed with (UI&, PluginContext&) and
// offering sdk::errors::Status Run(sdk::cli::Context&).
template <class C>
sdk::errors::Status run(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context, sdk::cli::Context& c) {
  // The object lives for this one call, so nothing it holds passes to the next run. Each
  // instantiation, such as run<image::ListCommand>, is a plain function with the signature of
  // Action, which is why a row can store it before any UI or context is at hand: the binding made
  // in GetCommandAcionBindings supplies both when it calls.
  C command(ui, context);
  return command.Run(c);
}

// Shared by every command that changes something; its help stays in English.
sdk::cli::Flag forceFlag() { return {"f,force", Kind::Switch, "Force operation without confirmation"}; }

// Shared by every command, since each reports a result: a table or a sentence
// for people, or a JSON document for scripts.
sdk::cli::Flag outputFlag() {
  // T runs when this function is called; a Flag kept in a static variable could be filled before
  // the translations are installed. The name must stay equal to the one in outputChoices, and
  // since the formats also stand in the help text, a new format changes both functions.
  return {"output", Kind::Text, T("Output format. Options are: table,json. Default is: table")};
}
// Goes with outputFlag: a row keeps flags and value lists in separate fields, so a row with
// --output names both functions.
Choices outputChoices() { return {"output", {"table", "json"}}; }

// vs-list's --sortby and --columns take the keys of its column table.
std::vector<Choices> listChoices() {
  // Both lists are filled in one walk over the column table, so they keep its order and a column
  // added there appears here by itself. The help texts in the vs-list row name the columns by hand
  // and need an edit of their own.
  Choices sortBy{"sortby", {}};
  Choices columns{"columns", {}};
  for (const auto& column : utils::VirtualGuestColumns()) {
    // A column that cannot be sorted by is still offered for --columns, so the sortby values are a
    // subset of the columns values.
    if (column.sortKey.Sorts()) sortBy.values.emplace_back(column.key);
    columns.values.emplace_back(column.key);
  }
  // The vs-list row takes its whole choices field from here, so the output list has to be
  // included.
  return {sortBy, columns, outputChoices()};
}

// The designators must follow the order in which Entry declares its fields, as C++ requires. No
// row sets the category, so it defaults to "nb" and the row "vs-list" gets the key "nb-vs-list".
// Names must be unique: the binding map is filled with emplace, which keeps the first entry of a
// key, so a second row of the same name would run the first row's action.
std::vector<Entry> buildCliCommands() {
  // Shared by vs-create and vs-ready, so both --wait options use one message identifier. The X is
  // plain text for the reader, not a placeholder, which would be written {{.Name}}.
  const std::string waitHelp =
      T("Wait until the virtual server is finished provisioning for up to X seconds before returning");
  const std::string keyHelp = T("The IDs of the SSH keys to add to the root user (multiple occurrence permitted)");
  // For --public-speed and --private-speed of vs-edit. The values are strings because Choices
  // stores strings, although both options are of the integer kind. Both help texts repeat these
  // numbers, so a change here has to be made there too.
  const std::vector<std::string> portSpeeds = {"0", "10", "100", "1000", "10000"};
  // Row order counts: GetPluginCommands and NewApp walk the rows from first to last, so moving a
  // row moves its command in both results. A flag's names form one string with the short form
  // before the comma, as in "c,cpu", while choices use the long name alone. Every row needs its
  // action: the field defaults to nullptr, so a row without one still compiles, but its binding
  // would call a null pointer.
  return {
      {.name = "config",
       .description = T("Edit/Show configuration."),
       .usage = T("corvane nb config [OPTIONS]"),
       .flags = {{"list", Kind::Switch, T("Show configuration")}, outputFlag()},
       .choices = {outputChoices()},
       .action = run<commands::config::ConfigCommand>},
      // The image-list option helps stay in English.
      {.name = "image-list",
       .description = T("List images."),
       .usage = T("corvane nb image-list [OPTIONS]"),
       .flags = {{"name", Kind::Text, "Filter on image name"},
                 {"public", Kind::Switch, "Display only public images"},
                 {"private", Kind::Switch, "Display only private images"},
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<image::ListCommand>},
      {.name = "vs-cancel",
       .description = T("Cancel virtual servers."),
       .usage = T("corvane nb vs-cancel [OPTIONS] IDENTIFIER"),
       .flags = {forceFlag(), outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::CancelCommand>},
      {.name = "vs-capture",
       .description = T("Capture Nimbrel image."),
       .usage = T("corvane nb vs-capture [OPTIONS] IDENTIFIER"),
       .flags = {{"n,name", Kind::Text, T("Name of the image [required]")},
                 {"all", Kind::Switch, T("Capture all disks belonging to the VS")},
                 {"note", Kind::Text, T("Add a note to be associated with the image")},
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<image::CaptureCommand>},
      {.name = "vs-create",
       .description = T("Order/create virtual servers."),
       .usage = T("corvane nb vs-create [OPTIONS]"),
       .flags = {{"H,hostname", Kind::Text, T("Host portion of the FQDN [required]")},
                 {"D,domain", Kind::Text, T("Domain portion of the FQDN  [required]")},
                 {"c,cpu", Kind::Integer, T("Number of CPU cores  [required]")},
                 {"m,memory", Kind::Integer, T("Memory in megabytes  [required]")},
                 {"d,datacenter", Kind::Text, T("Datacenter shortname  [required]")},
                 {"o,os", Kind::Text, T("OS install code. Tip: you can specify <OS>_LATEST")},
                 {"image", Kind::Integer, T("Image ID. See: 'corvane nb image-list' for reference")},
                 {"billing", Kind::Text, T("Billing rate. Default is: hourly. Options are: hourly, monthly")},
                 {"dedicated", Kind::Switch, T("Create a dedicated Virtual Server (Private Node)")},
                 {"san", Kind::Switch, T("Use SAN storage instead of local disk")},
                 {"test", Kind::Switch, T("Do not actually create the virtual server")},
                 {"export", Kind::Text, T("Exports options to a template file")},
                 {"i,postinstall", Kind::Text, T("Post-install script to download")},
                 {"k,key", Kind::IntegerList, keyHelp},
                 {"disk", Kind::IntegerList, T("Disk sizes (multiple occurrence permitted)")},
                 {"private", Kind::Switch, T("Forces the virtual server to only have access the private network")},
                 {"like", Kind::Text, T("Use the configuration from an existing virtual server")},
                 {"n,network", Kind::Integer, T("Network port speed in Mbps")},
                 {"tag", Kind::TextList, T("Tags to add to the instance (multiple occurrence permitted)")},
                 {"t,template", Kind::Text, T("A template file that defaults the command-line options")},
                 {"u,userdata", Kind::Text, T("User defined metadata string")},
                 {"F,userfile", Kind::Text, T("Read userdata from file")},
                 {"vlan-public", Kind::Text,
                  T("The ID of the public VLAN on which you want the virtual server placed")},
                 {"vlan-private", Kind::Text,
                  T("The ID of the private VLAN on which you want the virtual server placed")},
                 {"wait", Kind::Integer, waitHelp},
                 forceFlag(),
                 outputFlag()},
       .choices = {{"billing", {"hourly", "monthly"}}, outputChoices()},
       .action = run<virtual_::CreateCommand>},
      {.name = "vs-options",
       .description = T("Virtual server order options."),
       .usage = T("corvane nb vs-options [OPTIONS]"),
       .flags = {outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::CreateOptionsCommand>},
      {.name = "vs-credentials",
       .description = T("List virtual server credentials."),
       .usage = T("corvane nb vs-credentials [OPTIONS] IDENTIFIER"),
       .flags = {outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::CredentialsCommand>},
      {.name = "vs-detail",
       .description = T("Get details for a virtual server."),
       .usage = T("corvane nb vs-detail [OPTIONS] IDENTIFIER"),
       .flags = {{"passwords", Kind::Switch, T("Show passwords (check over your shoulder!)")},
                 {"price", Kind::Switch, T("Show associated prices")},
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::DetailCommand>},
      {.name = "vs-dns-sync",
       .description = T("Sync DNS records."),
       .usage = T("corvane nb vs-dns-sync [OPTIONS] IDENTIFIER"),
       .flags = {{"a,a-record", Kind::Switch, T("Sync the A record for the host")},
                 {"aaaa-record", Kind::Switch, T("Sync the AAAA record for the host")},
                 {"ptr", Kind::Switch, T("Sync the PTR record for the host")},
                 {"ttl", Kind::Integer, T("Sets the TTL for the A and/or PTR records. Default is: 7200")},
                 forceFlag(),
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::DnsSyncCommand>},
      {.name = "vs-edit",
       .description = T("Edit a virtual server's details."),
       .usage = T("corvane nb vs-edit [OPTIONS] IDENTIFIER"),
       .flags = {{"D,domain", Kind::Text, T("Domain portion of the FQDN")},
                 {"H,hostname", Kind::Text, T("Host portion of the FQDN. example: server")},
                 {"tag", Kind::TextList, T("Tags to set or empty string to remove all")},
                 {"u,userdata", Kind::Text, T("User defined metadata string")},
                 {"F,userfile", Kind::Text, T("Read userdata from file")},
                 {"public-speed", Kind::Integer, T("Public port speed. Options are: 0,10,100,1000,10000")},
                 {"private-speed", Kind::Integer, T("Private port speed. Options are: 0,10,100,1000,10000")},
                 outputFlag()},
       .choices = {{"public-speed", portSpeeds}, {"private-speed", portSpeeds}, outputChoices()},
       .action = run<virtual_::EditCommand>},
      {.name = "vs-list",
       .description = T("List virtual servers."),
       .usage = T("corvane nb vs-list [OPTIONS]"),
       .flags = {{"c,cpu", Kind::Integer, T("Number of CPU cores")},
                 {"D,domain", Kind::Text, T("Domain portion of the FQDN")},
                 {"d,datacenter", Kind::Text, T("Datacenter shortname")},
                 {"H,hostname", Kind::Text, T("Host portion of the FQDN")},
                 {"m,memory", Kind::Integer, T("Memory in megabytes")},
                 {"n,network", Kind::Integer, T("Network port speed in Mbps")},
                 {"hourly", Kind::Switch, T("Show only hourly instances")},
                 {"monthly", Kind::Switch, T("Show only monthly instances")},
                 {"tag", Kind::TextList, T("Filter by tags (multiple occurrence permitted)")},
                 {"sortby", Kind::Text,
                  T("Column to sort by. Options are: "
                    "id,hostname,domain,datacenter,cpu,memory,primary_ip,backend_ip. Default is: hostname")},
                 {"columns", Kind::TextList,
                  T("Columns to display. Options are: guid,primary_ip,backend_ip,datacenter,action,power_state,"
                    "created_by,tags. Default is: id,hostname,primary_ip,backend_ip,datacenter,action")},
                 outputFlag()},
       .choices = listChoices(),
       .action = run<virtual_::ListCommand>},
      {.name = "vs-pause",
       .description = T("Pauses an active virtual server."),
       .usage = T("corvane nb vs-pause [OPTIONS] IDENTIFIER"),
       .flags = {forceFlag(), outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::PauseCommand>},
      {.name = "vs-power-off",
       .description = T("Power off an active virtual server."),
       .usage = T("corvane nb vs-power-off [OPTIONS] IDENTIFIER"),
       .flags = {{"hard", Kind::Switch, T("Perform a hard shutdown")},
                 {"soft", Kind::Switch, T("Perform a soft shutdown")},
                 forceFlag(),
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::PowerOffCommand>},
      {.name = "vs-power-on",
       .description = T("Power on a virtual server."),
       .usage = T("corvane nb vs-power-on [OPTIONS] IDENTIFIER"),
       .flags = {forceFlag(), outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::PowerOnCommand>},
      {.name = "vs-ready",
       .description = T("Check if a virtual server is ready."),
       .usage = T("corvane nb vs-ready [OPTIONS] IDENTIFIER"),
       .flags = {{"wait", Kind::Integer, waitHelp}, outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::ReadyCommand>},
      {.name = "vs-reboot",
       .description = T("Reboot an active virtual server."),
       .usage = T("corvane nb vs-reboot [OPTIONS] IDENTIFIER"),
       .flags = {{"hard", Kind::Switch, T("Perform a hard reboot")},
                 {"soft", Kind::Switch, T("Perform a soft reboot")},
                 forceFlag(),
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::RebootCommand>},
      {.name = "vs-reload",
       .description = T("Reload operating system on a virtual server."),
       .usage = T("corvane nb vs-reload [OPTIONS] IDENTIFIER"),
       .flags = {{"i,postinstall", Kind::Text, T("Post-install script to download")},
                 {"image", Kind::Integer,
                  T("Image ID. The default is to use the current operating system.\n"
                    "See: 'corvane nb image-list' for reference")},
                 {"k,key", Kind::IntegerList, keyHelp},
                 forceFlag(),
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::ReloadCommand>},
      {.name = "vs-rescue",
       .description = T("Reboot into a rescue image."),
       .usage = T("corvane nb vs-rescue [OPTIONS] IDENTIFIER"),
       .flags = {forceFlag(), outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::RescueCommand>},
      {.name = "vs-resume",
       .description = T("Resumes a paused virtual server."),
       .usage = T("corvane nb vs-resume [OPTIONS] IDENTIFIER"),
       .flags = {forceFlag(), outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::ResumeCommand>},
      {.name = "vs-upgrade",
       .description = T("Upgrade a virtual server."),
       .usage = T("corvane nb vs-upgrade [OPTIONS] IDENTIFIER"),
       .flags = {{"c,cpu", Kind::Integer, T("Number of CPU cores")},
                 {"private", Kind::Switch, T("CPU core will be on a dedicated host server")},
                 {"m,memory", Kind::Integer, T("Memory in megabytes")},
                 {"network", Kind::Integer, T("Network port speed in Mbps")},
                 forceFlag(),
                 outputFlag()},
       .choices = {outputChoices()},
       .action = run<virtual_::UpgradeCommand>},
  };
}

}  // namespace

// The braces fill the two fields of Catalogue in order: the rows, then a list with one namespace.
// That namespace uses the same constant as the default category in Entry, so the rows belong to
// the namespace announced to the host. NimbrelPlugin keeps a reference to the catalogue, so the
// caller must store the result for as long as the plug-in object is used.
Catalogue BuildCatalogue() { return {buildCliCommands(), {{NAMESPACE, T("Nimbrel services.")}}}; }

// T is not called here, so the texts keep the language the catalogue was built in. An empty list
// of entries gives an empty list of records.
std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<Entry>& entries) {
  std::vector<sdk::plugin::Command> commands;
  commands.reserve(entries.size());
  for (const Entry& entry : entries) {
    // The values are positional and must keep the order of the SDK's struct; swapping description
    // and usage, both strings in Entry, would still compile. The flags are appended by the loop
    // below. Category and name go over separately, "nb" and "vs-list", not joined as in Key().
    sdk::plugin::Command command{entry.category, entry.name, "", entry.description, entry.usage, {}};
    for (const auto& flag : entry.flags) {
      // The last value is false for a switch and true for every other kind: --force gives false,
      // while --wait, an integer, and --tag, a text list, give true. A kind added later would
      // count as true without a change here. The names are passed as the row's single string, such
      // as "f,force".
      command.Flags.push_back({flag.names, flag.usage, flag.kind != sdk::cli::FlagKind::Switch});
    }
    // Moved once its flags are complete, since nothing reads it afterwards; the next round starts
    // with a new record, so no flags carry over.
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace plugin::metadata
