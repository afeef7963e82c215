/*
 * Keeps a JSON object in memory and mirrors it to a file. Get and Set load the file on first use
 * through Init, and the typed getters all reach the data through Get. A successful Set writes the
 * whole object back. Read errors are returned beside a default value, but a failed load prints its
 * message and exits the process.
 */
#include "sdk/plugin/plugin_config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/files.h"
#include "sdk/configuration/json_fields.h"
#include "sdk/format/format.h"
#include "sdk/jsonpath/jsonpath.h"
#include "sdk/text/escape.h"

namespace sdk::plugin {
namespace {

using Json = nlohmann::json;

class PluginConfigImpl final : public PluginConfig {
 public:
  explicit PluginConfigImpl(std::string filePath) : persistor_{std::move(filePath)} {}

  // Returns a copy, so changing it does not affect the store. The jsonpath error is handed to Wrap
  // as the cause besides being quoted in the text, since IsNotExist looks for PathNotFoundErr in
  // the error it is given.
  errors::Result<Json> Get(std::string_view path) override {
    Init();
    auto value = jsonpath::Get(data_, path);
    if (!value)
      return errors::Fail(errors::Error::Wrap(
          format::Sprintf("Failed to get the value of '%s' - %v", path, value.error().Text()), value.error()));
    return value;
  }

  Valued<bool> GetBool(std::string_view path) override { return GetBoolWithDefault(path, false); }
  Valued<bool> GetBoolWithDefault(std::string_view path, bool defaultValue) override {
    return Typed<bool>(path, defaultValue, [](const Json& v) { return v.is_boolean(); });
  }

  Valued<double> GetFloat(std::string_view path) override { return GetFloatWithDefault(path, 0.0); }
  Valued<double> GetFloatWithDefault(std::string_view path, double defaultValue) override {
    // Accepts integers as well, so a stored 3 reads as 3.0.
    return Typed<double>(path, defaultValue, [](const Json& v) { return v.is_number(); });
  }

  Valued<std::int64_t> GetInt(std::string_view path) override { return GetIntWithDefault(path, 0); }
  // Does not use Typed because a number may be held in three forms. The parser stores non-negative
  // integers as unsigned, and is_number_integer is true for those too, so the unsigned case must
  // come first for its range check to apply. Above INT64_MAX the default is returned with
  // UnExpctedTypeErr.
  Valued<std::int64_t> GetIntWithDefault(std::string_view path, std::int64_t defaultValue) override {
    auto value = Get(path);
    if (!value) return {defaultValue, value.error()};
    if (value->is_number_unsigned()) {
      if (value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return {static_cast<std::int64_t>(value->get<std::uint64_t>()), std::nullopt};
      }
    } else if (value->is_number_integer()) {
      return {value->get<std::int64_t>(), std::nullopt};
    } else if (value->is_number_float()) {
      // A number from the file converts when it is whole and in range.
      const double d = value->get<double>();
      // The upper bound is exclusive because 2^63 is exact as a double but one too large for
      // int64. 3.0 gives 3 and 3.5 is refused; NaN fails the first comparison and infinities fail
      // the range.
      if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return {static_cast<std::int64_t>(d), std::nullopt};
      }
    }
    return {defaultValue, jsonpath::UnExpctedTypeErr()};
  }

  Valued<std::string> GetString(std::string_view path) override { return GetStringWithDefault(path, ""); }
  Valued<std::string> GetStringWithDefault(std::string_view path, std::string_view defaultValue) override {
    return Typed<std::string>(path, std::string(defaultValue), [](const Json& v) { return v.is_string(); });
  }

  bool IsNotExist(const errors::Error& error) override { return error.Is(jsonpath::PathNotFoundErr()); }

  errors::Status Set(std::string_view path, Json value) override {
    Init();
    auto status = jsonpath::Set(data_, path, value);
    // The file is written only after the path has been accepted; one message then serves a bad
    // path and a failed save alike.
    if (status) status = persistor_.Save(Encode(data_));
    if (!status) {
      // The two blanks before the cause are kept on purpose: this is the host tooling's own text.
      return errors::Fail(errors::Error::Wrap(
          format::Sprintf("Failed to set the value of '%s' -  %v", path, status.error().Text()), status.error()));
    }
    return {};
  }

 private:
  // The kind is tested before the conversion because get<T> throws on a mismatch. A missing path
  // and a wrong kind both yield the default, told apart by the error.
  template <class T, class IsKind>
  Valued<T> Typed(std::string_view path, T defaultValue, IsKind isKind) {
    auto value = Get(path);
    if (!value) return {std::move(defaultValue), value.error()};
    if (!isKind(*value)) return {std::move(defaultValue), jsonpath::UnExpctedTypeErr()};
    return {value->template get<T>(), std::nullopt};
  }

  // The replace handler writes U+FFFD for invalid UTF-8 in a string, where the default handler
  // would make dump throw.
  static std::string Encode(const Json& data) { return data.dump(2, ' ', false, Json::error_handler_t::replace); }

  // Must run before data_ is used, or a Set would save over a file that was never read.
  void Init() {
    std::call_once(initOnce_, [this] {
      if (auto loaded = Load(); !loaded) {
        // The error may quote the file, or name it: its control characters are shown escaped.
        std::fprintf(stderr, "%s\n", text::EscapeControls(loaded.error().Text(), text::Lines::Keep).c_str());
        std::exit(1);
      }
    });
  }

  errors::Status Load() {
    auto text = persistor_.Load();
    if (!text) {
      // Only a missing file is replaced by an empty object. Other read errors are returned, so an
      // existing but unreadable file is not overwritten.
      if (!configuration::IsNotExist(text.error())) return errors::Fail(text.error());
      data_ = Json::object();
      return persistor_.Save(Encode(data_));
    }
    // Checked on the raw text, so a document that is too deep is never built into a tree.
    if (configuration::NestedTooDeep(*text)) {
      return errors::Fail("The configuration file '" + persistor_.filePath + "' nests arrays or objects more than " +
                          std::to_string(configuration::kMaxNesting) + " levels deep");
    }
    Json document;
    try {
      document = Json::parse(*text);
    } catch (const std::exception& e) {
      return errors::Fail("The configuration file '" + persistor_.filePath +
                          "' is not valid JSON: " + configuration::ParseErrorText(e));
    }
    // Valid JSON such as [] or 5 is refused too. data_ is assigned only after this last check.
    if (!document.is_object()) {
      return errors::Fail("The configuration file '" + persistor_.filePath + "' does not hold a JSON object");
    }
    data_ = std::move(document);
    return {};
  }

  // Covers the one-time load; this class takes no lock for later reads and writes of data_.
  std::once_flag initOnce_;
  Json data_ = Json::object();
  configuration::DiskPersistor persistor_;
};

}  // namespace

// The constructor does not call Init, so load errors appear at the first Get or Set.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string filePath) {
  return std::make_unique<PluginConfigImpl>(std::move(filePath));
}

}  // namespace sdk::plugin
