#include "sdk/plugin/plugin_config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "sdk/jsonpath/jsonpath.h"
#include "sdk_test_support.h"

namespace sdk::plugin {
namespace {

using sdk::testing::Mode;
using sdk::testing::ReadAll;
using sdk::testing::TempHome;
using sdk::testing::WriteAll;

class PluginConfigTest : public ::testing::Test {
 protected:
  std::unique_ptr<PluginConfig> Open(const std::string& content) {
    WriteAll(path_, content);
    return NewPluginConfig(path_);
  }
  TempHome home_;
  std::string path_ = home_ / "plugins/nimbrel/config.json";
};

TEST_F(PluginConfigTest, MissingFileIsCreatedHoldingAnEmptyObject) {
  auto store = NewPluginConfig(path_);
  const auto value = store->GetStringWithDefault("K", "fallback");
  EXPECT_EQ(value.value, "fallback");
  ASSERT_TRUE(value.error);
  EXPECT_EQ(value.error->Text(), "Failed to get the value of 'K' - path not found");
  EXPECT_EQ(ReadAll(path_), "{}");
  EXPECT_EQ(Mode(home_ / "plugins/nimbrel"), 0700u);
  EXPECT_EQ(Mode(path_), 0600u);
}

TEST_F(PluginConfigTest, TypedGettersCheckTheKind) {
  auto store = Open(R"({"s": "abc", "n": 5, "f": 2.5, "b": true, "z": null, "big": 1e300, "neg": -7})");
  EXPECT_EQ(store->GetString("s").value, "abc");
  EXPECT_FALSE(store->GetString("s").error);
  EXPECT_EQ(store->GetFloat("n").value, 5.0);
  EXPECT_EQ(store->GetFloat("f").value, 2.5);
  EXPECT_TRUE(store->GetBool("b").value);
  EXPECT_EQ(store->GetInt("n").value, 5);
  EXPECT_EQ(store->GetInt("neg").value, -7);

  const auto expectUnexpected = [](const auto& valued, const char* what) {
    ASSERT_TRUE(valued.error) << what;
    EXPECT_TRUE(valued.error->Is(jsonpath::UnExpctedTypeErr())) << what;
  };
  auto numberAsText = store->GetString("n");
  EXPECT_EQ(numberAsText.value, "");
  expectUnexpected(numberAsText, "n as text");
  auto numberAsBool = store->GetBool("n");
  EXPECT_FALSE(numberAsBool.value);
  expectUnexpected(numberAsBool, "n as bool");
  expectUnexpected(store->GetStringWithDefault("z", "d"), "null as text");
  EXPECT_EQ(store->GetStringWithDefault("z", "d").value, "d");
  expectUnexpected(store->GetIntWithDefault("f", 9), "2.5 as integer");
  EXPECT_EQ(store->GetIntWithDefault("f", 9).value, 9);
  expectUnexpected(store->GetInt("big"), "1e300 as integer");
  expectUnexpected(store->GetFloatWithDefault("s", 1.5), "text as float");
  EXPECT_EQ(store->GetFloatWithDefault("s", 1.5).value, 1.5);
}

TEST_F(PluginConfigTest, IsNotExistRecognisesOnlyPathNotFound) {
  auto store = Open(R"({"a": 1})");
  EXPECT_TRUE(store->IsNotExist(jsonpath::PathNotFoundErr()));
  EXPECT_FALSE(store->IsNotExist(errors::Error::New("path not found")));
  EXPECT_FALSE(store->IsNotExist(jsonpath::InvalidPathErr()));
  // A failed Get words the path into its text and still carries the fixed error.
  const auto missing = store->Get("b");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "Failed to get the value of 'b' - path not found");
  EXPECT_TRUE(store->IsNotExist(missing.error()));
}

TEST_F(PluginConfigTest, SetWritesTheWholeFileWithSortedKeys) {
  auto store = Open(R"({"zeta": 1, "alpha": {"x": 1}})");
  ASSERT_TRUE(store->Set("NimbrelApiKey", "k"));
  ASSERT_TRUE(store->Set("alpha.b", true));
  EXPECT_EQ(ReadAll(path_),
            "{\n  \"NimbrelApiKey\": \"k\",\n  \"alpha\": {\n    \"b\": true,\n    \"x\": 1\n  },\n  \"zeta\": 1\n}");
  EXPECT_EQ(NewPluginConfig(path_)->GetString("NimbrelApiKey").value, "k");
}

TEST_F(PluginConfigTest, SetErrorsCarryThePath) {
  auto store = Open("{}");
  const auto empty = store->Set("", "v");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "Failed to set the value of '' -  invalid path");
  const auto missing = store->Set("a.b", "v");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "Failed to set the value of 'a.b' -  path not found");
  EXPECT_TRUE(missing.error().Is(jsonpath::PathNotFoundErr()));
  EXPECT_TRUE(empty.error().Is(jsonpath::InvalidPathErr()));
  EXPECT_EQ(ReadAll(path_), "{}");
}

TEST_F(PluginConfigTest, AFailedSaveKeepsThePreviousFile) {
  auto store = Open(R"({"keep": "this"})");
  ASSERT_TRUE(store->GetString("keep").value == "this");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto status = store->Set("big", std::string(100, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Text().starts_with("Failed to set the value of 'big' -  write ")) << status.error().Text();
  EXPECT_EQ(ReadAll(path_), R"({"keep": "this"})");
  EXPECT_EQ(store->GetString("big").value, std::string(100, 'x')) << "the change stays in memory";
}

TEST_F(PluginConfigTest, UnusableFilesEndTheProcess) {
  for (const char* content : {"{broken", "[1, 2]", "\"text\"", ""}) {
    WriteAll(path_, content);
    EXPECT_EXIT(NewPluginConfig(path_)->GetString("a"), ::testing::ExitedWithCode(1), path_) << content;
  }
}

TEST_F(PluginConfigTest, AKillAtAnyPointLeavesTheOldOrTheNewFile) {
  const std::string values[] = {std::string(300'000, 'a'), std::string(200'000, 'b')};
  WriteAll(path_, R"({"payload": "initial"})");
  sdk::testing::KillWhileWriting(
      25,
      [&](int i) {
        if (!NewPluginConfig(path_)->Set("payload", values[i % 2])) std::_Exit(3);
      },
      [&] {
        const auto document = nlohmann::json::parse(ReadAll(path_), nullptr, false);
        ASSERT_TRUE(document.is_object()) << "the file is whole";
        const std::string payload = document.value("payload", "");
        EXPECT_TRUE(payload == "initial" || payload == values[0] || payload == values[1]);
      });
}

TEST_F(PluginConfigTest, DeepNestingIsRefusedWithoutACrash) {
  // 100,000 levels once crashed every start (the document was copied recursively).
  const auto nested = [](int depth) {
    return R"({"a": )" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
  };
  WriteAll(path_, nested(100'000));
  EXPECT_EXIT(NewPluginConfig(path_)->GetString("a"), ::testing::ExitedWithCode(1),
              "nests arrays or objects more than 512 levels deep");
  // Brackets inside strings do not count; 511 arrays inside the object is the most allowed.
  auto store = Open(nested(511).insert(1, R"("s": "[[[[[[", )"));
  EXPECT_TRUE(store->Get("a"));
  EXPECT_EQ(store->GetString("s").value, "[[[[[[");
}

}  // namespace
}  // namespace sdk::plugin
