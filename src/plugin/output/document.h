// A document of the program's own: what a command reports that is not one API
// record (a lifecycle command's answer, the records vs-dns-sync wrote, whether
// a server is ready), as an object whose members this program names, written
// as the records are (two-blank indent, records nested in their field order).
// Its member names are a contract with scripts: a member once printed keeps
// its name and meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "plugin/output/json.h"

namespace plugin::output {

class JsonObject {
 public:
  // depth: how deep the object stands in its document (0 for the document itself).
  explicit JsonObject(int depth = 0) : depth_(depth) {}

  // A member: a flag, a number, a text, an API record or list, or an object of
  // our own made with this object's depth + 1.
  template <class T>
  JsonObject& Add(std::string_view name, const T& value) {
    AppendMemberName(text_, before_, depth_ + 1, name);
    before_ = ',';
    if constexpr (std::is_same_v<T, bool>) {
      AppendJson(text_, value, depth_ + 1);
    } else if constexpr (std::is_integral_v<T>) {
      AppendJson(text_, static_cast<std::int64_t>(value), depth_ + 1);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      AppendJson(text_, std::string_view(value), depth_ + 1);
    } else if constexpr (std::is_same_v<T, JsonObject>) {
      text_ += value.Text();
    } else {
      AppendJson(text_, value, depth_ + 1);
    }
    return *this;
  }
  // A member that is left out when absent.
  template <class T>
  JsonObject& AddIf(std::string_view name, const std::optional<T>& value) {
    return value ? Add(name, *value) : *this;
  }

  // The object's text, from its opening brace to its closing one.
  std::string Text() const;
  // The object as a whole document: its text and a final line feed.
  std::string Document() const { return Text() + '\n'; }

 private:
  int depth_;
  char before_ = '{';
  std::string text_;
};

}  // namespace plugin::output
