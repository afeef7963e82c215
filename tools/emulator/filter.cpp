/*
 * Turns the JSON text of an object filter into a tree and tests records against it. Parsing is
 * event-driven, so that a name repeated within one object is collected into a kAllOf list instead
 * of replacing the earlier value. Matching walks the filter and the record together, member by
 * member, until it reaches an operation or a plain value. That leaf is then decided as a number, a
 * boolean or text. Parsing reports failure as an error text, while matching simply answers true or
 * false.
 */
#include "filter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace emulator {
namespace {

// Builds a JSON value like nlohmann's DOM parser, but keeps repeated object members.
class FilterBuilder : public nlohmann::json_sax<json> {
 public:
  json root;

  bool null() override { return Put(json()); }
  bool boolean(bool v) override { return Put(json(v)); }
  bool number_integer(number_integer_t v) override { return Put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(json(v)); }
  bool string(string_t& v) override { return Put(json(v)); }
  // JSON text has no binary values, so this event is not expected here; returning false would stop
  // the parse.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // The innermost open container owns the last entry of keys_. The name waits there until its
    // value is complete, which for a nested container is only when that container closes.
    keys_.back() = k;
    return true;
  }
  // Returning false ends the parse, and the message is kept for ParseFilter to hand to the caller.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }
  std::string error;

 private:
  // stack_ and keys_ grow and shrink together. Arrays also get an entry in keys_, left empty, so
  // that the last key belongs to the last container.
  std::vector<json> stack_;
  std::vector<std::string> keys_;

  // Places a finished value into the container now open, or makes it the root when none is. For
  // {"a":{"b":1}} the 1 goes into the inner object under "b", and Close then puts that object
  // under "a".
  bool Put(json v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (stack_.back().is_array()) {
      stack_.back().push_back(std::move(v));
    } else {
      AddFilterMember(stack_.back(), keys_.back(), std::move(v));
    }
    return true;
  }
  bool Open(json container) {
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    // Both stacks are popped before Put runs, so that Put sees the parent container and the key
    // the parent was waiting to fill.
    json done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return Put(std::move(done));
  }
};

// Reads a number, or a text that is a number from its first to its last character: "12" gives 12,
// while "12a", " 12" and "" give nothing.
std::optional<double> AsNumber(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    double out = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

std::string AsText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::string Lower(std::string s) {
  // The parameter is unsigned char because std::tolower has undefined behaviour for negative char
  // values.
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A null value equals nothing, not even a wanted null; "is null" is the way to ask for that. If
// either side is a boolean, both are reduced to true or false, so true equals "1".
bool Equal(const json& value, const json& wanted) {
  if (value.is_null()) return false;
  if (value.is_boolean() || wanted.is_boolean()) {
    auto truthy = [](const json& v) { return v.is_boolean() ? v.get<bool>() : AsNumber(v).value_or(0) != 0; };
    return truthy(value) == truthy(wanted);
  }
  const auto a = AsNumber(value);
  const auto b = AsNumber(wanted);
  // Numeric comparison needs a real number on at least one side: 5 equals "5.0", but the texts "5"
  // and "5.0" differ.
  if (a && b && (value.is_number() || wanted.is_number())) return *a == *b;
  return AsText(value) == AsText(wanted);
}

// Both sides must read as numbers, otherwise the answer is false. Operation passes just four
// operators, so the last return stands for "<=".
bool Compare(const json& value, std::string_view op, const std::string& operand) {
  const auto a = AsNumber(value);
  const auto b = AsNumber(json(operand));
  if (!a || !b) return false;
  if (op == ">") return *a > *b;
  if (op == "<") return *a < *b;
  if (op == ">=") return *a >= *b;
  return *a <= *b;
}

// Text operators compare without regard to letter case; "%" and "*" in a pattern are wildcards
// only at its ends, where they add nothing to a containment test.
bool TextOperator(const json& value, std::string_view op, std::string operand) {
  // Null is turned away before the negation is applied, so "!~ x" does not match a record that
  // lacks the member.
  if (value.is_null() || value.is_object() || value.is_array()) return false;
  const std::string text = Lower(AsText(value));
  operand = Lower(operand);
  const bool negate = op.starts_with('!');
  if (negate) op.remove_prefix(1);
  bool hit = false;
  if (op == "~" || op == "*=") {
    while (!operand.empty() && (operand.front() == '%' || operand.front() == '*')) operand.erase(0, 1);
    while (!operand.empty() && (operand.back() == '%' || operand.back() == '*')) operand.pop_back();
    // An operand made only of wildcards is empty by now and is found in any text, so "~ *" accepts
    // every scalar that is not null.
    hit = text.find(operand) != std::string::npos;
  } else if (op == "^=") {
    hit = text.starts_with(operand);
  } else if (op == "$=") {
    hit = text.ends_with(operand);
  } else {  // "="
    hit = text == operand;
  }
  return negate ? !hit : hit;
}

bool Operation(const json& value, const json& operation, const json& options) {
  if (!operation.is_string()) return Equal(value, operation);
  const auto& op = operation.get_ref<const std::string&>();
  if (op == "is null") return value.is_null();
  if (op == "not null") return !value.is_null();
  if (op == "in") {
    if (!options.is_array()) return false;
    // The candidates sit in the option named "data", as in [{"name":"data","value":[1,2]}]. The
    // first such option decides; without one nothing matches.
    for (const auto& o : options) {
      if (o.value("name", "") == "data" && o.contains("value") && o["value"].is_array()) {
        return std::ranges::any_of(o["value"], [&](const json& w) { return Equal(value, w); });
      }
    }
    return false;
  }
  static constexpr std::string_view kOperators[] = {
      "!*=", "!^=", "!$=", "!~", "*=", "^=", "$=", "!=", ">=", "<=", "~", ">", "<", "_="};
  for (std::string_view candidate : kOperators) {
    // The required space tells operators with a common start apart: ">= 5" is not taken for ">",
    // because "=" follows it. The size test comes first so that the index stays inside the text.
    if (op.size() > candidate.size() && op.starts_with(candidate) && op[candidate.size()] == ' ') {
      const std::string operand = op.substr(candidate.size() + 1);
      // Goes through Equal rather than TextOperator, so numbers compare by value and letter case
      // counts.
      if (candidate == "!=") return !value.is_null() && !Equal(value, json(operand));
      if (candidate == "_=") return TextOperator(value, "=", operand);
      if (candidate == ">" || candidate == "<" || candidate == ">=" || candidate == "<=") {
        return Compare(value, candidate, operand);
      }
      return TextOperator(value, candidate, operand);
    }
  }
  // With no operator in front, the whole text is the wanted value, compared with its letter case.
  return Equal(value, operation);
}

// A missing member is treated as null, which lets "is null" match it. An array matches when one of
// its elements does, so an empty array matches no condition at all.
bool MatchMember(const json& record, const std::string& name, const json& condition) {
  static const json kNull;
  const json* value = &kNull;
  if (record.is_object()) {
    if (const auto it = record.find(name); it != record.end()) value = &*it;
  }
  if (value->is_array()) {
    return std::ranges::any_of(*value, [&](const json& element) { return Matches(element, condition); });
  }
  return Matches(*value, condition);
}

}  // namespace

std::expected<json, std::string> ParseFilter(std::string_view text) {
  FilterBuilder builder;
  const bool ok = json::sax_parse(text, &builder);
  // The fallback text covers a parse that stopped without reporting a parse error.
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  if (!builder.root.is_object()) return std::unexpected(std::string("an object filter must be a JSON object"));
  return builder.root;
}

void AddFilterMember(json& object, const std::string& key, json value) {
  const auto it = object.find(key);
  if (it == object.end()) {
    object[key] = std::move(value);
    return;
  }
  // The second value under a key wraps the first, and later ones are appended: values 1, 2 and 3
  // under "a" end as {"a":{kAllOf:[1,2,3]}}.
  if (!(it->is_object() && it->size() == 1 && it->contains(kAllOf))) {
    json first = std::move(*it);
    *it = json{{kAllOf, json::array({std::move(first)})}};
  }
  (*it)[kAllOf].push_back(std::move(value));
}

bool Matches(const json& record, const json& filter) {
  // A filter node that is not an object is a plain wanted value. An empty object holds no
  // condition and accepts any record.
  if (!filter.is_object()) return Equal(record, filter);
  for (const auto& [name, condition] : filter.items()) {
    if (name == "operation") {
      if (!Operation(record, condition, filter.contains("options") ? filter["options"] : json())) return false;
    } else if (name == "options") {
      // Options carry no condition of their own; they are read together with "operation".
      continue;
    } else if (name == kAllOf) {
      for (const auto& each : condition) {
        if (!Matches(record, each)) return false;
      }
    } else if (condition.is_object() && condition.size() == 1 && condition.contains(kAllOf)) {
      // The member is looked up again for each condition, so different array elements may satisfy
      // them. Two tag conditions can thus be met by two different tags.
      for (const auto& each : condition[kAllOf]) {
        if (!MatchMember(record, name, each)) return false;
      }
    } else if (!MatchMember(record, name, condition)) {
      return false;
    }
  }
  return true;
}

}  // namespace emulator
