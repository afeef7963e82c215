// The catalogue: its commands, options and the host's records made from it.
#include "plugin/metadata/metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "plugin/i18n/i18n.h"
#include "plugin/utils/columns.h"

namespace plugin::metadata {
namespace {

using sdk::cli::FlagKind;

// The name must be in the list, because the search result is dereferenced unchecked. The reference
// points into commands and lasts only as long as that vector.
const sdk::plugin::Command& find(const std::vector<sdk::plugin::Command>& commands, std::string_view name) {
  return *std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.Name == name; });
}

TEST(Catalogue, HoldsTheTwentyCommandsInOrder) {
  i18n::Install(i18n::Translator());
  const auto entries = BuildCatalogue().CLI_COMMANDS;
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  // The order is compared too, and it is not alphabetical: vs-options stands between vs-create and
  // vs-credentials, so sorting the catalogue would fail here.
  EXPECT_EQ(names,
            (std::vector<std::string>{"config",     "image-list",     "vs-cancel",    "vs-capture",  "vs-create",
                                      "vs-options", "vs-credentials", "vs-detail",    "vs-dns-sync", "vs-edit",
                                      "vs-list",    "vs-pause",       "vs-power-off", "vs-power-on", "vs-ready",
                                      "vs-reboot",  "vs-reload",      "vs-rescue",    "vs-resume",   "vs-upgrade"}));
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.category, "nb");
    EXPECT_EQ(entry.Key(), "nb-" + entry.name);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the usage may go on after [OPTIONS].
    EXPECT_EQ(entry.usage.rfind("corvane nb " + entry.name + " [OPTIONS]", 0), 0u) << entry.usage;
    // Names, kind and help text must all match, so a force option with other wording counts as
    // absent.
    const bool force = std::any_of(entry.flags.begin(), entry.flags.end(), [](const auto& f) {
      return f.names == "f,force" && f.kind == FlagKind::Switch && f.usage == "Force operation without confirmation";
    });
    const std::set<std::string> withForce{"vs-cancel",    "vs-create",   "vs-dns-sync", "vs-pause",
                                          "vs-power-off", "vs-power-on", "vs-reboot",   "vs-reload",
                                          "vs-rescue",    "vs-resume",   "vs-upgrade"};
    // Equality checks both directions: a listed command without the option fails, and so does an
    // unlisted one, such as vs-edit, that has it.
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
  ASSERT_EQ(create.Flags.size(), 27u);  // the 26 of its order and --output
  // Returns a copy of the option whose whole name text matches, so the key option is found as
  // "k,key" and not as "key". The option must exist, as the result is dereferenced unchecked.
  const auto flag = [&](const sdk::plugin::Command& c, std::string_view name) {
    return *std::find_if(c.Flags.begin(), c.Flags.end(), [&](const auto& f) { return f.Name == name; });
  };
  // HasValue tells the host whether an argument follows the option: a switch such as force has
  // none.
  EXPECT_TRUE(flag(create, "k,key").HasValue);
  EXPECT_TRUE(flag(create, "disk").HasValue);
  EXPECT_FALSE(flag(create, "f,force").HasValue);
  EXPECT_EQ(flag(create, "D,domain").Description, "Domain portion of the FQDN  [required]");
  // Every command reports a result and takes --output, last; vs-options and vs-credentials nothing else.
  for (const auto& command : commands) {
    const auto& output = command.Flags.back();
    EXPECT_EQ(output.Name, "output") << command.Name;
    EXPECT_TRUE(output.HasValue) << command.Name;
    EXPECT_EQ(output.Description, "Output format. Options are: table,json. Default is: table") << command.Name;
  }
  EXPECT_EQ(find(commands, "vs-options").Flags.size(), 1u);
  EXPECT_EQ(find(commands, "vs-credentials").Flags.size(), 1u);
  const auto& list = find(commands, "vs-list");
  EXPECT_TRUE(flag(list, "columns").HasValue);
  EXPECT_FALSE(flag(list, "hourly").HasValue);
  EXPECT_EQ(flag(list, "n,network").Name, "n,network");
  // These two look options up by position, counted from 0, so reordering the declarations of
  // vs-upgrade or vs-reboot breaks them.
  EXPECT_EQ(find(commands, "vs-upgrade").Flags[3].Name, "network");
  EXPECT_EQ(find(commands, "vs-reboot").Flags[1].Description, "Perform a soft reboot");
}

TEST(Catalogue, TranslatesAllButTheForceAndImageListHelps) {
  // A translator that marks every text it knows.
  i18n::Install(i18n::Translator());
  // Built from a first, untranslated catalogue, whose texts serve as the lookup keys. The force
  // and image-list helps are put in as well, so if they later come out unmarked, they were never
  // passed through the translator.
  std::unordered_map<std::string, std::string> marked;
  for (const auto& entry : BuildCatalogue().CLI_COMMANDS) {
    marked[entry.description] = "~" + entry.description;
    marked[entry.usage] = "~" + entry.usage;
    for (const auto& flag : entry.flags) marked[flag.usage] = "~" + flag.usage;
  }
  // The namespace description belongs to no command, so the loop above does not collect it.
  marked["Nimbrel services."] = "~Nimbrel services.";
  i18n::Install(i18n::Translator(std::move(marked)));
  // Texts are translated while the catalogue is built, so they keep their marks after the
  // translator is replaced. Resetting it before the first assertion keeps the marks out of later
  // tests even if an ASSERT ends this one early.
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
      // Checked both ways: a text that should stay English fails if marked, and any other fails if
      // unmarked.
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
      // Must stop the test here, since the next line dereferences the iterator.
      ASSERT_NE(flag, entry.flags.end()) << entry.name << " --" << choices.option;
      EXPECT_NE(flag->kind, FlagKind::Switch) << choices.option;
      EXPECT_FALSE(choices.values.empty()) << choices.option;
      const std::set<std::string> distinct(choices.values.begin(), choices.values.end());
      // The set drops repeats, so table, json, json would give 2 against 3.
      EXPECT_EQ(distinct.size(), choices.values.size()) << choices.option;
    }
  }
}

// Every command offers table and json to completion and the manual page.
TEST(ValueChoices, EveryCommandOffersItsOutputFormats) {
  i18n::Install(i18n::Translator());
  for (const Entry& entry : BuildCatalogue().CLI_COMMANDS) {
    const auto output = std::ranges::find(entry.choices, "output", &Choices::option);
    ASSERT_NE(output, entry.choices.end()) << entry.name;
    // The order counts as well: table comes first.
    EXPECT_EQ(output->values, (std::vector<std::string>{"table", "json"})) << entry.name;
  }
}

// vs-list's --sortby and --columns offer the keys of its column table: every column, and
// those that sort. Their help texts are fixed texts; each value they name is a key of the
// table of the right kind, the defaults standard columns.
TEST(ValueChoices, VsListsValuesAreItsColumnTable) {
  i18n::Install(i18n::Translator());
  // Kept in a variable because list below refers to an element of it.
  const auto entries = BuildCatalogue().CLI_COMMANDS;
  const Entry& list = *std::ranges::find(entries, "vs-list", &Entry::name);
  const auto values = [&](std::string_view option) {
    return std::ranges::find(list.choices, option, &Choices::option)->values;
  };
  std::vector<std::string> keys;
  std::vector<std::string> sorting;
  std::set<std::string> standard;
  // Keys are gathered in table order, and the comparisons below are of vectors, so the offered
  // values must follow the order of the columns and not just contain the same keys.
  for (const auto& column : utils::VirtualGuestColumns()) {
    keys.emplace_back(column.key);
    if (column.sortKey.Sorts()) sorting.emplace_back(column.key);
    if (column.shown == utils::Shown::Standard) standard.emplace(column.key);
    EXPECT_EQ(column.header, column.key);
  }
  EXPECT_EQ(values("columns"), keys);
  EXPECT_EQ(values("sortby"), sorting);
  EXPECT_EQ(sorting, (std::vector<std::string>{"id", "hostname", "domain", "cpu", "memory", "primary_ip", "backend_ip",
                                               "datacenter"}));
  EXPECT_EQ(keys.size(), std::set<std::string>(keys.begin(), keys.end()).size());

  // The comma-separated words after a label, up to the next full stop.
  const auto named = [&](std::string_view option, std::string_view label) {
    const auto flag = std::ranges::find_if(list.flags, [&](const auto& f) { return f.names == option; });
    std::string text = flag->usage.substr(flag->usage.find(label) + label.size());
    text = text.substr(0, text.find('.'));
    std::vector<std::string> words;
    for (std::size_t from = 0; from <= text.size();) {
      const auto comma = std::min(text.find(',', from), text.size());
      words.push_back(text.substr(from, comma - from));
      from = comma + 1;
    }
    return words;
  };
  // Only membership is asked: the help may name fewer keys than the table holds, but none that it
  // lacks.
  for (const auto& key : named("sortby", "Options are: ")) EXPECT_NE(std::ranges::find(sorting, key), sorting.end());
  EXPECT_EQ(named("sortby", "Default is: "), std::vector<std::string>{"hostname"});
  for (const auto& key : named("columns", "Options are: ")) EXPECT_NE(std::ranges::find(keys, key), keys.end());
  // Likewise one-way: each default must be a standard column, though a standard column may be left
  // out of the help.
  for (const auto& key : named("columns", "Default is: ")) EXPECT_TRUE(standard.contains(key)) << key;
}

}  // namespace
}  // namespace plugin::metadata
