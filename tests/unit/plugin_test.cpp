// The plug-in frame: handshake records and their JSON, the binding table and
// the dispatch of a command line.
#include "sdk/plugin/plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_host.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "plugin/nimbrel_plugin.h"
#include "sdk/cli/context.h"
#include "sdk_test_support.h"

namespace sdk::plugin {
namespace {

TEST(VersionType, PrintsDottedNumbers) {
  EXPECT_EQ((VersionType{0, 4, 3}.String()), "0.4.3");
  EXPECT_EQ((VersionType{10, 0, -1}.String()), "10.0.-1");
}

TEST(Command, FullNames) {
  EXPECT_EQ((Command{"nb", "vs-list", "", "", "", {}}.FullName()), "nb vs-list");
  EXPECT_EQ((Command{"", "vs-list", "", "", "", {}}.FullName()), "vs-list");
  EXPECT_EQ((Command{"nb", "vs-list", "", "", "", {}}.FullNames()), std::vector<std::string>{"nb vs-list"});
  EXPECT_EQ((Command{" nb", "vs-list", "ls", "", "", {}}.FullNames()),
            (std::vector<std::string>{"nb vs-list", "nb ls"}));
}

TEST(EncodeMetadata, WritesFieldsInOrderWithHostEscapes) {
  PluginMetadata metadata{"nimbrel",
                          {0, 1, 0},
                          {0, 4, 3},
                          {{"nb", "Nimbrel services."}},
                          {{"nb",
                            "vs-x",
                            "",
                            "a<b>&c \"q\" \\ \n\t\x01 \u2028\u2029 é",
                            "u",
                            {{"o,os", "<OS>_LATEST", true}, {"f", "F", false}}},
                           {"nb", "vs-options", "", "d", "u", {}}}};
  EXPECT_EQ(EncodeMetadata(metadata),
            R"({"Name":"nimbrel","Version":{"Major":0,"Minor":1,"Build":0},)"
            R"("MinCliVersion":{"Major":0,"Minor":4,"Build":3},)"
            R"("Namespaces":[{"Name":"nb","Description":"Nimbrel services."}],)"
            R"("Commands":[{"Namespace":"nb","Name":"vs-x","Alias":"",)"
            R"("Description":"a\u003cb\u003e\u0026c \"q\" \\ \n\t\u0001 \u2028\u2029 é","Usage":"u",)"
            R"("Flags":[{"Name":"o,os","Description":"\u003cOS\u003e_LATEST","HasValue":true},)"
            R"({"Name":"f","Description":"F","HasValue":false}]},)"
            R"({"Namespace":"nb","Name":"vs-options","Alias":"","Description":"d","Usage":"u","Flags":[]}]})");
}

TEST(EncodeMetadata, KeepsTheDocumentValidForBytesThatAreNotUtf8) {
  PluginMetadata metadata{
      "a\xff"
      "b\xc3",
      {},
      {},
      {},
      {}};
  EXPECT_EQ(EncodeMetadata(metadata).substr(0, 24), R"({"Name":"a\ufffdb\ufffd")");
  metadata.Name = "\xed\xa0\x80|\xc0\xaf|\xf0\x9f\x98\x80";  // a surrogate, an overlong form, an emoji
  EXPECT_TRUE(
      EncodeMetadata(metadata).starts_with("{\"Name\":\"\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd|\xf0\x9f\x98\x80\","));
}

// A plug-in whose command reads the host's time-out, as every API command does.
struct ReadsHostSettings : Plugin {
  PluginMetadata GetMetadata() override { return {"nimbrel", {}, {}, {}, {}}; }
  int Run(PluginContext& context, const std::vector<std::string>&) override { return context.HTTPTimeout(); }
};

class RunPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("nb-runpath-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_ / ".corvane");
    std::filesystem::create_directories(home_ / "cf");
    env_.Set("CORVANE_HOME", home_.string());
    env_.Set("CF_HOME", (home_ / "cf").string());
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  void hostFile(const std::string& text) { std::ofstream(home_ / ".corvane" / "config.json") << text; }

  std::filesystem::path home_;
  testing::ScopedEnv env_;
};

TEST_F(RunPathTest, ABrokenHostFileEndsTheRunWithAConfigurationError) {
  hostFile(R"({"HTTPTimeout":7})");
  ReadsHostSettings plugin;
  EXPECT_EQ(sdk::plugin::Run(plugin, {}), 7);

  for (const char* broken : {"{not json", R"({"HTTPTimeout":"ten"})"}) {
    hostFile(broken);
    EXPECT_EXIT(sdk::plugin::Run(plugin, {}), ::testing::ExitedWithCode(1), "^Configuration error: .+\n$") << broken;
  }
}

}  // namespace
}  // namespace sdk::plugin

namespace plugin {
namespace {

TEST(Bindings, BindEveryCatalogueCommandOnceToItsAction) {
  fake::Context context;
  const auto commands = metadata::BuildCatalogue().CLI_COMMANDS;
  const Bindings bindings = GetCommandAcionBindings(context, commands);
  for (const auto& entry : commands) {
    EXPECT_NE(entry.action, nullptr) << entry.name << " names no action";
    EXPECT_TRUE(bindings.contains(entry.Key())) << entry.Key();
  }
  EXPECT_EQ(bindings.size(), commands.size()) << "two rows of the catalogue share a command word";
}

TEST(NimbrelPlugin, MetadataAndApplication) {
  auto english = i18n::LoadLocale("en_US");
  ASSERT_TRUE(english.has_value());
  i18n::Install(std::move(*english));
  const auto catalogue = metadata::BuildCatalogue();
  NimbrelPlugin nimbrel("/opt/corvane/plugins/nimbrel-linux", catalogue);
  const auto metadata = nimbrel.GetMetadata();
  EXPECT_EQ(metadata.Name, "nimbrel");
  EXPECT_EQ(metadata.Version.String(), "0.1.0");
  EXPECT_EQ(metadata.MinCliVersion.String(), "0.4.3");
  ASSERT_EQ(metadata.Namespaces.size(), 1u);
  EXPECT_EQ(metadata.Commands.size(), 20u);

  fake::Context context;
  sdk::cli::App app = nimbrel.NewApp(context);
  EXPECT_EQ(app.name, "nimbrel");
  EXPECT_EQ(app.version, "0.1.0");
  EXPECT_EQ(app.helpName, "nimbrel-linux");
  EXPECT_EQ(app.usage, "Manage Corvane Nimbrel services");
  ASSERT_EQ(app.commands.size(), 20u);
  EXPECT_EQ(app.commands[10].name, "vs-list");
  EXPECT_EQ(app.commands[10].usage, "corvane nb vs-list [OPTIONS]");
  i18n::Install(i18n::Translator());
}

}  // namespace
}  // namespace plugin
