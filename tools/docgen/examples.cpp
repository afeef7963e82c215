/*
 * Keeps the sample command lines of the manual and turns each into text that can be typed at a
 * shell. NimbrelPage walks the list and the command catalogue with one shared index, so the
 * entries here have to stand in the catalogue's order, one per command. CommandLine then renders
 * the chosen entry, both for the page and for the error about a mismatch.
 */
#include <algorithm>

#include "docgen.h"

namespace docgen {

// Each runs as shown against the emulator's built-in account (web01 is 100000001,
// batch01 is halted, ci-runner2 paused); the end-to-end tests run every one.
const std::vector<Example>& EXAMPLES() {
  // An entry is the command name, the arguments and a note. The command word appears twice, as the
  // first field and as the first argument, and NimbrelPage refuses to build the page unless both
  // equal the catalogue's name.
  static const std::vector<Example> examples = {
      {"config", {"config", "--list"}, "Show the stored user name, API key (masked) and endpoint."},
      {"image-list", {"image-list", "--public", "--name", "*= CentOS"}, "Public images whose name contains CentOS."},
      {"vs-cancel", {"vs-cancel", "100000064"}, "Cancel server 100000064 after a confirmation."},
      {"vs-capture",
       {"vs-capture", "100000001", "--name", "web01-golden", "--note", "before the upgrade"},
       "Capture the boot disk of server 100000001 into a private image."},
      {"vs-create",
       {"vs-create", "-H", "web09", "-D", "example.com", "-c", "2", "-m", "4096", "-d", "dal10", "-o", "UBUNTU_LATEST",
        "--test"},
       "Have the API check an order without placing it; drop --test to order."},
      {"vs-options", {"vs-options"}, "Datacenters, CPUs, memory, operating systems, disks and port speeds to order."},
      {"vs-credentials", {"vs-credentials", "100000001"}, "User names and passwords of the server's operating system."},
      {"vs-detail", {"vs-detail", "100000001", "--passwords", "--price"}, "One server in detail, with prices."},
      {"vs-dns-sync",
       {"vs-dns-sync", "100000001", "-a", "--ptr", "--ttl", "3600"},
       "Point the A and PTR records of the server at its public address."},
      {"vs-edit", {"vs-edit", "100000001", "--tag", "web", "--tag", "prod"}, "Replace the server's tags."},
      {"vs-list",
       {"vs-list", "-d", "dal10", "--sortby", "cpu", "--columns", "tags"},
       "Servers in dal10, sorted by CPU count, with their tags."},
      {"vs-pause", {"vs-pause", "100000001", "-f"}, "Pause a running server without asking."},
      {"vs-power-off", {"vs-power-off", "100000001", "--soft"}, "Shut the server down gracefully."},
      {"vs-power-on", {"vs-power-on", "100000057"}, "Power on a halted server."},
      {"vs-ready", {"vs-ready", "100000001", "--wait", "600"}, "Wait up to ten minutes for the server to be ready."},
      {"vs-reboot", {"vs-reboot", "100000001", "--hard"}, "Power-cycle the server."},
      {"vs-reload", {"vs-reload", "100000001", "-f"}, "Reinstall the server's current operating system."},
      {"vs-rescue", {"vs-rescue", "100000001"}, "Reboot the server into the rescue image."},
      {"vs-resume", {"vs-resume", "100000078"}, "Resume a paused server."},
      {"vs-upgrade", {"vs-upgrade", "100000001", "--cpu", "4", "--memory", "8192"}, "Four cores and 8 GB of memory."},
  };
  return examples;
}

// The arguments start with the command word, so only the host and its namespace are put in front.
std::string CommandLine(const Example& example) {
  std::string line = "corvane nb";
  for (const std::string& arg : example.args) {
    line += ' ';
    // An argument made only of these characters is printed bare; a blank, "*" or "=" gets it
    // quoted, so "*= CentOS" comes out as '*= CentOS' and the shell neither splits nor expands it.
    // An empty argument is quoted too, or it would vanish from the line.
    const bool plain = !arg.empty() && std::ranges::all_of(arg, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
             c == '.' || c == '/' || c == ':' || c == ',';
    });
    line += plain ? arg : "'" + arg + "'";
  }
  return line;
}

}  // namespace docgen
