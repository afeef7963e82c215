// The catalogue: its commands, options and the host's records made from it.
#include "plugin/metadata/metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "plugin/i18n/i18n.h"

namespace plugin::metadata {
namespace {

using sdk::cli::FlagKind;

const sdk::plugin::Command& find(const std::vector<sdk::plugin::Command>& commands, std::string_view name) {
  return *std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.Name == name; });
}

TEST(Catalogue, HoldsTheTwentyCommandsInOrder) {
  i18n::Install(i18n::Translator());
  const auto entries = BuildCatalogue().CLI_COMMANDS;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"config",     "image-list",     "vs-cancel",    "vs-capture",  "vs-create",
                                      "vs-options", "vs-credentials", "vs-detail",    "vs-dns-sync", "vs-edit",
                                      "vs-list",    "vs-pause",       "vs-power-off", "vs-power-on", "vs-ready",
                                      "vs-reboot",  "vs-reload",      "vs-rescue",    "vs-resume",   "vs-upgrade"}));
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.category, "nb");
    EXPECT_EQ(entry.Key(), "nb-" + entry.name);
    EXPECT_EQ(entry.usage.rfind("corvane nb " + entry.name + " [OPTIONS]", 0), 0u) << entry.usage;
    const bool force = std::any_of(entry.flags.begin(), entry.flags.end(), [](const auto& f) {
      return f.names == "f,force" && f.kind == FlagKind::Switch && f.usage == "Force operation without confirmation";
    });
    const std::set<std::string> withForce{"vs-cancel",    "vs-create",   "vs-dns-sync", "vs-pause",
                                          "vs-power-off", "vs-power-on", "vs-reboot",   "vs-reload",
                                          "vs-rescue",    "vs-resume",   "vs-upgrade"};
    EXPECT_EQ(force, withForce.contains(entry.name)) << entry.name;
    // The library adds help/h to every command; no declaration may take those names.
    for (const auto& flag : entry.flags) {
      for (const auto& name : sdk::cli::FlagNames(flag.names)) EXPECT_TRUE(name != "help" && name != "h");
    }
  }
}

TEST(GetPluginCommands, MakesTheHostRecords) {
  i18n::Install(i18n::Translator());
  const auto commands = GetPluginCommands(BuildCatalogue().CLI_COMMANDS);
  ASSERT_EQ(commands.size(), 20u);
  for (const auto& command : commands) {
    EXPECT_EQ(command.Namespace, "nb");
    EXPECT_EQ(command.Alias, "");
  }
  const auto& create = find(commands, "vs-create");
  ASSERT_EQ(create.Flags.size(), 26u);
  const auto flag = [&](const sdk::plugin::Command& c, std::string_view name) {
    return *std::find_if(c.Flags.begin(), c.Flags.end(), [&](const auto& f) { return f.Name == name; });
  };
  EXPECT_TRUE(flag(create, "k,key").HasValue);
  EXPECT_TRUE(flag(create, "disk").HasValue);
  EXPECT_FALSE(flag(create, "f,force").HasValue);
  EXPECT_EQ(flag(create, "D,domain").Description, "Domain portion of the FQDN  [required]");
  // The read commands take --output; vs-options and vs-credentials nothing else.
  for (const char* name : {"image-list", "vs-options", "vs-credentials", "vs-detail", "vs-list"}) {
    const auto& output = find(commands, name).Flags.back();
    EXPECT_EQ(output.Name, "output") << name;
    EXPECT_TRUE(output.HasValue) << name;
    EXPECT_EQ(output.Description, "Output format. Options are: table,json. Default is: table") << name;
  }
  EXPECT_EQ(find(commands, "vs-options").Flags.size(), 1u);
  EXPECT_EQ(find(commands, "vs-credentials").Flags.size(), 1u);
  const auto& list = find(commands, "vs-list");
  EXPECT_TRUE(flag(list, "columns").HasValue);
  EXPECT_FALSE(flag(list, "hourly").HasValue);
  EXPECT_EQ(flag(list, "n,network").Name, "n,network");
  EXPECT_EQ(find(commands, "vs-upgrade").Flags[3].Name, "network");
  EXPECT_EQ(find(commands, "vs-reboot").Flags[1].Description, "Perform a soft reboot");
}

TEST(Catalogue, TranslatesAllButTheForceAndImageListHelps) {
  // A translator that marks every text it knows.
  i18n::Install(i18n::Translator());
  std::unordered_map<std::string, std::string> marked;
  for (const auto& entry : BuildCatalogue().CLI_COMMANDS) {
    marked[entry.description] = "~" + entry.description;
    marked[entry.usage] = "~" + entry.usage;
    for (const auto& flag : entry.flags) marked[flag.usage] = "~" + flag.usage;
  }
  marked["Nimbrel services."] = "~Nimbrel services.";
  i18n::Install(i18n::Translator(std::move(marked)));
  const auto [entries, namespaces] = BuildCatalogue();
  i18n::Install(i18n::Translator());

  ASSERT_EQ(namespaces.size(), 1u);
  EXPECT_EQ(namespaces[0].Name, "nb");
  EXPECT_EQ(namespaces[0].Description, "~Nimbrel services.");
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.description.front(), '~');
    EXPECT_EQ(entry.usage.front(), '~');
    for (const auto& flag : entry.flags) {
      // image-list's own three options; its --output is translated like the other commands'.
      const bool english = flag.names == "f,force" || (entry.name == "image-list" && flag.names != "output");
      EXPECT_EQ(flag.usage.front() != '~', english) << entry.name << " " << flag.names;
    }
  }
}

TEST(ValueChoices, NameAnOptionThatTakesOneValueAndEachValueOnce) {
  i18n::Install(i18n::Translator());
  for (const Entry& entry : BuildCatalogue().CLI_COMMANDS) {
    for (const Choices& choices : entry.choices) {
      const auto flag = std::find_if(entry.flags.begin(), entry.flags.end(), [&](const sdk::cli::Flag& f) {
        const auto names = sdk::cli::FlagNames(f.names);
        return std::find(names.begin(), names.end(), choices.option) != names.end();
      });
      ASSERT_NE(flag, entry.flags.end()) << entry.name << " --" << choices.option;
      EXPECT_NE(flag->kind, FlagKind::Switch) << choices.option;
      EXPECT_FALSE(choices.values.empty()) << choices.option;
      const std::set<std::string> distinct(choices.values.begin(), choices.values.end());
      EXPECT_EQ(distinct.size(), choices.values.size()) << choices.option;
    }
  }
}

}  // namespace
}  // namespace plugin::metadata
