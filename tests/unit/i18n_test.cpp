// Translation: locale choice, the compiled-in files, T's placeholders, and the
// promise that every translated text of the program is in all nine files.
#include "plugin/i18n/i18n.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "fake_host.h"
#include "paths.h"
#include "plugin/i18n/detection/detector.h"
#include "plugin/metadata/metadata.h"
#include "plugin/resources/asset.h"
#include "sdk_test_support.h"

namespace plugin::i18n {
namespace {

const char* const kFileLocales[] = {"de_DE", "en_US", "es_ES",   "fr_FR",  "ja_JA",
                                    "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

struct FixedDetector : detection::Detector {
  std::string locale, language;
  std::string DetectLanguage() override { return language; }
  std::string DetectLocale() override { return locale; }
};

TEST(Translate, FillsPlaceholdersAndFallsBackToTheIdentifier) {
  const Translator translator(std::unordered_map<std::string, std::string>{
      {"Virtual server instance: {{.VsId}} is paused.", "Instance {{.VsId}} en pause."},
      {"Aborted.", "Abandon."},
      {"Two {{.A}} and {{.B}}", "{{.B}} / {{.A}}"},
      {"Empty {{.X}}", "{{.X}}"},
  });
  EXPECT_EQ(translator.Translate("Aborted.", {}), "Abandon.");
  EXPECT_EQ(translator.Translate("Virtual server instance: {{.VsId}} is paused.", {{"VsId", 12345}}),
            "Instance 12345 en pause.");
  EXPECT_EQ(translator.Translate("Two {{.A}} and {{.B}}", {{"A", "x"}, {"B", -2}}), "-2 / x");
  // Missing identifier: unchanged, braces and all.
  EXPECT_EQ(translator.Translate("Unknown {{.VsId}}", {{"VsId", 1}}), "Unknown {{.VsId}}");
  // A placeholder without data stays as written.
  EXPECT_EQ(translator.Translate("Two {{.A}} and {{.B}}", {{"A", "x"}}), "{{.B}} / x");
  // An empty result gives the identifier.
  EXPECT_EQ(translator.Translate("Empty {{.X}}", {{"X", ""}}), "Empty {{.X}}");
}

TEST(Translate, TUsesTheInstalledTranslations) {
  Install(Translator(std::unordered_map<std::string, std::string>{{"Aborted.", "Abandon."}}));
  EXPECT_EQ(T("Aborted."), "Abandon.");
  EXPECT_EQ(T("Other"), "Other");
  Install(Translator());
  EXPECT_EQ(T("Aborted."), "Aborted.");
}

TEST(ChooseLocale, HostValueElseSystemLocaleElseLanguageElseEnglish) {
  struct Case {
    std::string host, locale, language, want;
  };
  const Case cases[] = {
      {"fr_FR", "de-DE", "de", "fr_FR"}, {"xx_YY", "", "", "xx_YY"},  // the host's value is used as stored
      {"", "en-US", "en", "en_US"},      {"", "pt-BR", "pt", "pt_BR"},   {"", "ZH-hans", "zh", "zh_Hans"},
      {"", "zh-TW", "zh", "zh_Hant"},    {"", "zh-HK", "zh", "zh_Hant"}, {"", "zh-SG", "zh", "zh_Hans"},
      {"", "zh-CN", "zh", "zh_Hans"},    {"", "fr-CA", "fr", "fr_FR"},   {"", "ja-JP", "ja", "ja_JA"},
      {"", "it-CH", "it", "it_IT"},      {"", "nl-NL", "nl", "en_US"},   {"", "", "", "en_US"},
      {"", "x", "eng", "en_US"},
  };
  for (const Case& c : cases) {
    fake::HostConfig host;
    host.locale = c.host;
    FixedDetector detector;
    detector.locale = c.locale;
    detector.language = c.language;
    EXPECT_EQ(ChooseLocale(host, detector), c.want) << c.host << "/" << c.locale;
  }
}

TEST(SystemLocaleDetector, ReadsLcAllThenLcMessagesThenLang) {
  struct Case {
    const char *all, *messages, *lang;
    std::string locale, language;
  };
  const Case cases[] = {
      {"fr_CA.UTF-8", "de_DE", "es_ES", "fr-CA", "fr"},
      {"", "de_DE@euro", "es_ES", "de-DE", "de"},
      {nullptr, nullptr, "pt_BR.utf8", "pt-BR", "pt"},
      {nullptr, nullptr, "C", "", ""},
      {"POSIX", nullptr, "fr_FR", "", ""},
      {nullptr, nullptr, "C.UTF-8", "", ""},
      {nullptr, nullptr, nullptr, "", ""},
  };
  sdk::testing::ScopedEnv env;
  for (const Case& c : cases) {
    env.Set("LC_ALL", c.all);
    env.Set("LC_MESSAGES", c.messages);
    env.Set("LANG", c.lang);
    detection::SystemLocaleDetector detector;
    EXPECT_EQ(detector.DetectLocale(), c.locale);
    EXPECT_EQ(detector.DetectLanguage(), c.language);
  }
}

TEST(Init, ALocaleWithoutFileUsesEnglish) {
  for (const char* locale : {"it_IT", "xx", "../../etc/passwd", "fr_FR"}) {
    fake::HostConfig host;
    host.locale = locale;
    FixedDetector detector;
    auto translator = Init(host, detector);
    ASSERT_TRUE(translator.has_value()) << locale;
    EXPECT_EQ(translator->Translate("Nimbrel services.", {}), "Nimbrel services.");
  }
}

TEST(Asset, LooksUpCompiledInFilesAndReportsErrors) {
  auto english = resources::Asset("plugin/i18n/resources/en_US.all.json");
  ASSERT_TRUE(english.has_value());
  EXPECT_EQ(english->front(), '[');
  auto windows = resources::Asset("plugin\\i18n\\resources\\en_US.all.json");
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(*windows, *english);

  auto missing = resources::Asset("plugin/i18n/resources/it_IT.all.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "Asset plugin/i18n/resources/it_IT.all.json not found");

  static const unsigned char notGzip[] = {'h', 'e', 'l', 'l', 'o'};
  static const unsigned char truncated[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x8b};
  const resources::AssetEntry table[] = {{"bad", notGzip}, {"short", truncated}};
  auto bad = resources::AssetFrom(table, "bad");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Text().starts_with("Read \"bad\": ")) << bad.error().Text();
  auto cut = resources::AssetFrom(table, "short");
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().Text().starts_with("Read \"short\": ")) << cut.error().Text();
}

std::vector<unsigned char> Gzip(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The size in the gzip trailer sizes the output; a trailer that lies makes
// the output grow and the length check fail, never a short or wrong text.
TEST(Asset, SizesTheOutputFromTheTrailer) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919) + ",";
  const auto good = Gzip(text);
  auto lying = good;
  std::fill(lying.end() - 4, lying.end(), 0);
  const resources::AssetEntry table[] = {{"good", good}, {"lying", lying}};
  auto decoded = resources::AssetFrom(table, "good");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, text);
  auto bad = resources::AssetFrom(table, "lying");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "Read \"lying\": incorrect length check");
}

TEST(ParseTranslations, RejectsWhatIsNotATranslationFile) {
  for (const char* json :
       {"", "{}", "[1]", "[{\"id\":1,\"translation\":\"x\"}]", "[{\"id\":\"x\"}]", "[{", "[]x",
        "[{\"id\":\"a\",\"translation\":\"b\"},]", "[{\"id\":\"a\tb\",\"translation\":\"b\"}]",
        R"([{"id":"\q","translation":"b"}])", R"([{"id":"\ud800","translation":"b"}])",
        R"([{"id":"\udc00","translation":"b"}])", R"([{"id":"\u12","translation":"b"}])",
        R"([{"id":"a","translation":"b","modified":tru}])", R"([{"id":"a","translation":"b","n":01x}])",
        R"([{"id":"a","translation":"b","n":[1,{"k":[]}})", R"([{"id":"a","translation":"b)"}) {
    EXPECT_FALSE(ParseTranslations(json).has_value()) << json;
  }
  EXPECT_TRUE(ParseTranslations("[]").has_value());
  EXPECT_TRUE(ParseTranslations(" [ ] \n").has_value());
}

// Each text comes out as a general JSON reader reads it: escapes, surrogate
// pairs, members of any kind around the two that count.
TEST(ParseTranslations, ReadsTextsAsJsonDoes) {
  const std::string json = R"([
    {"modified": false, "id": "Tab\tand \"quote\" \\ \/", "translation": "x\u00e9\u4e2d\ud83d\ude00\n"},
    {"id": "Nested", "extra": {"a": [1, -2.5e+3, null, true, {"b": "c"}], "d": {}}, "translation": "ok"},
    {"id": "Nested", "translation": "last one wins"}
  ])";
  auto translator = ParseTranslations(json);
  ASSERT_TRUE(translator.has_value());
  const auto reference = nlohmann::json::parse(json);
  EXPECT_EQ(translator->Translate(reference[0]["id"].get<std::string>(), {}),
            reference[0]["translation"].get<std::string>());
  EXPECT_EQ(translator->Translate("x\u00e9", {}), "x\u00e9");
  EXPECT_EQ(translator->Translate("Nested", {}), "last one wins");
}

// The shipped files read the same with this reader as with a general one.
TEST(ParseTranslations, ReadsEveryShippedFile) {
  for (const auto& file :
       std::filesystem::directory_iterator(std::filesystem::path(paths::kSourceDir) / "src/plugin/i18n/resources")) {
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    auto translator = ParseTranslations(text.str());
    ASSERT_TRUE(translator.has_value()) << file.path();
    for (const auto& entry : nlohmann::json::parse(text.str())) {
      EXPECT_EQ(translator->Translate(entry["id"].get<std::string>(), {}), entry["translation"].get<std::string>())
          << file.path();
    }
  }
}

// C string literals passed to T in the source tree, adjacent literals joined.
std::set<std::string> translatedIdentifiers() {
  static const std::regex call(R"re((?:^|[^\w.>])T\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)[,)])re");
  static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  static const std::regex comment(R"re(//[^\n]*)re");
  std::set<std::string> ids;
  for (const auto& file :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(paths::kSourceDir) / "src")) {
    const auto extension = file.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    std::ifstream in(file.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = std::regex_replace(buffer.str(), comment, "");
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      const std::string literals = (*it)[1];
      std::string id;
      for (std::sregex_iterator lit(literals.begin(), literals.end(), literal); lit != end; ++lit) {
        const std::string raw = (*lit)[1];
        for (std::size_t i = 0; i < raw.size(); ++i) {
          if (raw[i] != '\\') {
            id += raw[i];
            continue;
          }
          const char next = raw[++i];
          id += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        }
      }
      ids.insert(id);
    }
  }
  return ids;
}

TEST(TranslationFiles, HoldEveryTranslatedTextInTheirFormat) {
  const std::set<std::string> ids = translatedIdentifiers();
  ASSERT_GT(ids.size(), 50u);  // the scan found the catalogue
  ASSERT_TRUE(
      ids.contains("Image ID. The default is to use the current operating system.\n"
                   "See: 'corvane nb image-list' for reference"));

  // The catalogue texts that pass through T, as the catalogue holds them.
  Install(Translator());
  std::set<std::string> catalogue{"Nimbrel services.", "Manage Corvane Nimbrel services"};
  for (const auto& entry : metadata::BuildCatalogue().CLI_COMMANDS) {
    catalogue.insert(entry.description);
    catalogue.insert(entry.usage);
    for (const auto& flag : entry.flags) {
      const bool english = flag.names == "f,force" || entry.name == "image-list";
      if (!english) catalogue.insert(flag.usage);
    }
  }

  for (const char* locale : kFileLocales) {
    SCOPED_TRACE(locale);
    const auto path = std::filesystem::path(paths::kSourceDir) / "src" / resources::TranslationAssetPath(locale);
    std::ifstream in(path);
    std::stringstream source;
    source << in.rdbuf();
    auto compiled = resources::Asset(resources::TranslationAssetPath(locale));
    ASSERT_TRUE(compiled.has_value());
    EXPECT_EQ(*compiled, source.str()) << "the build embeds the files of the tree";

    const auto document = nlohmann::ordered_json::parse(source.str());
    std::set<std::string> present;
    std::string previous;
    for (const auto& entry : document) {
      ASSERT_EQ(entry.size(), 3u);
      auto it = entry.begin();
      EXPECT_EQ(it.key(), "id");
      EXPECT_EQ((++it).key(), "translation");
      EXPECT_EQ((++it).key(), "modified");
      const std::string id = entry["id"];
      EXPECT_EQ(entry["translation"], id);
      EXPECT_EQ(entry["modified"], false);
      EXPECT_LT(previous, id) << "sorted by id in byte order, no duplicates";
      previous = id;
      present.insert(id);
    }
    // One member per line, three blanks per level, HTML characters escaped.
    std::string canonical = document.dump(3);
    for (const auto& [from, to] : {std::pair{"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"}}) {
      for (auto at = canonical.find(from); at != std::string::npos; at = canonical.find(from, at + 6)) {
        canonical.replace(at, 1, to);
      }
    }
    EXPECT_EQ(source.str(), canonical + "\n");

    for (const auto& id : ids) EXPECT_TRUE(present.contains(id)) << "missing: " << id;
    for (const auto& text : catalogue) EXPECT_TRUE(present.contains(text)) << "missing: " << text;
  }
}

}  // namespace
}  // namespace plugin::i18n
