#include "plugin/metadata/metadata.h"

#include "plugin/i18n/i18n.h"

namespace plugin::metadata {
namespace {

using i18n::T;
using sdk::cli::Flag;
using Kind = sdk::cli::FlagKind;

// Shared by every command that changes something; its help stays in English.
Flag forceFlag() { return {"f,force", Kind::Switch, "Force operation without confirmation"}; }

// Shared by the commands that print what they read: a table, or JSON for scripts.
Flag outputFlag() { return {"output", Kind::Text, T("Output format. Options are: table,json. Default is: table")}; }

Entry entry(std::string name, std::string description, std::string usage, std::vector<Flag> flags) {
  return Entry{std::move(name), std::move(description), std::move(usage), NAMESPACE, std::move(flags)};
}

}  // namespace

std::vector<Entry> BuildCliCommands() {
  const std::string waitHelp =
      T("Wait until the virtual server is finished provisioning for up to X seconds before returning");
  const std::string keyHelp = T("The IDs of the SSH keys to add to the root user (multiple occurrence permitted)");
  return {
      entry("config", T("Edit/Show configuration."), T("corvane nb config [OPTIONS]"),
            {{"list", Kind::Switch, T("Show configuration")}}),
      // The image-list option helps stay in English.
      entry("image-list", T("List images."), T("corvane nb image-list [OPTIONS]"),
            {{"name", Kind::Text, "Filter on image name"},
             {"public", Kind::Switch, "Display only public images"},
             {"private", Kind::Switch, "Display only private images"},
             outputFlag()}),
      entry("vs-cancel", T("Cancel virtual servers."), T("corvane nb vs-cancel [OPTIONS] IDENTIFIER"), {forceFlag()}),
      entry("vs-capture", T("Capture Nimbrel image."), T("corvane nb vs-capture [OPTIONS] IDENTIFIER"),
            {{"n,name", Kind::Text, T("Name of the image [required]")},
             {"all", Kind::Switch, T("Capture all disks belonging to the VS")},
             {"note", Kind::Text, T("Add a note to be associated with the image")}}),
      entry("vs-create", T("Order/create virtual servers."), T("corvane nb vs-create [OPTIONS]"),
            {{"H,hostname", Kind::Text, T("Host portion of the FQDN [required]")},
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
             {"vlan-public", Kind::Text, T("The ID of the public VLAN on which you want the virtual server placed")},
             {"vlan-private", Kind::Text, T("The ID of the private VLAN on which you want the virtual server placed")},
             {"wait", Kind::Integer, waitHelp},
             forceFlag()}),
      entry("vs-options", T("Virtual server order options."), T("corvane nb vs-options [OPTIONS]"), {outputFlag()}),
      entry("vs-credentials", T("List virtual server credentials."),
            T("corvane nb vs-credentials [OPTIONS] IDENTIFIER"), {outputFlag()}),
      entry("vs-detail", T("Get details for a virtual server."), T("corvane nb vs-detail [OPTIONS] IDENTIFIER"),
            {{"passwords", Kind::Switch, T("Show passwords (check over your shoulder!)")},
             {"price", Kind::Switch, T("Show associated prices")},
             outputFlag()}),
      entry("vs-dns-sync", T("Sync DNS records."), T("corvane nb vs-dns-sync [OPTIONS] IDENTIFIER"),
            {{"a,a-record", Kind::Switch, T("Sync the A record for the host")},
             {"aaaa-record", Kind::Switch, T("Sync the AAAA record for the host")},
             {"ptr", Kind::Switch, T("Sync the PTR record for the host")},
             {"ttl", Kind::Integer, T("Sets the TTL for the A and/or PTR records. Default is: 7200")},
             forceFlag()}),
      entry("vs-edit", T("Edit a virtual server's details."), T("corvane nb vs-edit [OPTIONS] IDENTIFIER"),
            {{"D,domain", Kind::Text, T("Domain portion of the FQDN")},
             {"H,hostname", Kind::Text, T("Host portion of the FQDN. example: server")},
             {"tag", Kind::TextList, T("Tags to set or empty string to remove all")},
             {"u,userdata", Kind::Text, T("User defined metadata string")},
             {"F,userfile", Kind::Text, T("Read userdata from file")},
             {"public-speed", Kind::Integer, T("Public port speed. Options are: 0,10,100,1000,10000")},
             {"private-speed", Kind::Integer, T("Private port speed. Options are: 0,10,100,1000,10000")}}),
      entry("vs-list", T("List virtual servers."), T("corvane nb vs-list [OPTIONS]"),
            {{"c,cpu", Kind::Integer, T("Number of CPU cores")},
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
             outputFlag()}),
      entry("vs-pause", T("Pauses an active virtual server."), T("corvane nb vs-pause [OPTIONS] IDENTIFIER"),
            {forceFlag()}),
      entry("vs-power-off", T("Power off an active virtual server."), T("corvane nb vs-power-off [OPTIONS] IDENTIFIER"),
            {{"hard", Kind::Switch, T("Perform a hard shutdown")},
             {"soft", Kind::Switch, T("Perform a soft shutdown")},
             forceFlag()}),
      entry("vs-power-on", T("Power on a virtual server."), T("corvane nb vs-power-on [OPTIONS] IDENTIFIER"),
            {forceFlag()}),
      entry("vs-ready", T("Check if a virtual server is ready."), T("corvane nb vs-ready [OPTIONS] IDENTIFIER"),
            {{"wait", Kind::Integer, waitHelp}}),
      entry("vs-reboot", T("Reboot an active virtual server."), T("corvane nb vs-reboot [OPTIONS] IDENTIFIER"),
            {{"hard", Kind::Switch, T("Perform a hard reboot")},
             {"soft", Kind::Switch, T("Perform a soft reboot")},
             forceFlag()}),
      entry("vs-reload", T("Reload operating system on a virtual server."),
            T("corvane nb vs-reload [OPTIONS] IDENTIFIER"),
            {{"i,postinstall", Kind::Text, T("Post-install script to download")},
             {"image", Kind::Integer,
              T("Image ID. The default is to use the current operating system.\n"
                "See: 'corvane nb image-list' for reference")},
             {"k,key", Kind::IntegerList, keyHelp},
             forceFlag()}),
      entry("vs-rescue", T("Reboot into a rescue image."), T("corvane nb vs-rescue [OPTIONS] IDENTIFIER"),
            {forceFlag()}),
      entry("vs-resume", T("Resumes a paused virtual server."), T("corvane nb vs-resume [OPTIONS] IDENTIFIER"),
            {forceFlag()}),
      entry("vs-upgrade", T("Upgrade a virtual server."), T("corvane nb vs-upgrade [OPTIONS] IDENTIFIER"),
            {{"c,cpu", Kind::Integer, T("Number of CPU cores")},
             {"private", Kind::Switch, T("CPU core will be on a dedicated host server")},
             {"m,memory", Kind::Integer, T("Memory in megabytes")},
             {"network", Kind::Integer, T("Network port speed in Mbps")},
             forceFlag()}),
  };
}

const std::vector<Entry>& CLI_COMMANDS() {
  static const std::vector<Entry> commands = BuildCliCommands();
  return commands;
}

const std::vector<Choices>& VALUE_CHOICES() {
  static const std::vector<Choices> choices = {
      {"image-list", "output", {"table", "json"}},
      {"vs-create", "billing", {"hourly", "monthly"}},
      {"vs-edit", "public-speed", {"0", "10", "100", "1000", "10000"}},
      {"vs-edit", "private-speed", {"0", "10", "100", "1000", "10000"}},
      {"vs-options", "output", {"table", "json"}},
      {"vs-credentials", "output", {"table", "json"}},
      {"vs-detail", "output", {"table", "json"}},
      {"vs-list", "sortby", {"id", "hostname", "domain", "datacenter", "cpu", "memory", "primary_ip", "backend_ip"}},
      {"vs-list",
       "columns",
       {"id", "hostname", "domain", "cpu", "memory", "primary_ip", "backend_ip", "datacenter", "action", "guid",
        "power_state", "created_by", "tags"}},
      {"vs-list", "output", {"table", "json"}},
  };
  return choices;
}

std::vector<sdk::plugin::Namespace> NAMESPACES() { return {{NAMESPACE, T("Nimbrel services.")}}; }

std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<Entry>& entries) {
  std::vector<sdk::plugin::Command> commands;
  commands.reserve(entries.size());
  for (const Entry& entry : entries) {
    sdk::plugin::Command command{entry.category, entry.name, "", entry.description, entry.usage, {}};
    for (const auto& flag : entry.flags) {
      command.Flags.push_back({flag.names, flag.usage, flag.kind != sdk::cli::FlagKind::Switch});
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace plugin::metadata
