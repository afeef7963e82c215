/*
 * Joins lists into comma-separated text and does membership checks on small string lists. Tag
 * names pass through StringSliceToString, so they get its blank and bracket handling too. The
 * membership helpers share StringInSlice, a linear and case-sensitive search.
 */
#include "plugin/utils/lists.h"

#include <algorithm>

namespace plugin::utils {

std::string StringSliceToString(const std::vector<std::string>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ' ';
    out += list[i];
  }
  // Blanks inside an element become commas too: "a b" and "c" give "a,b,c".
  std::replace(out.begin(), out.end(), ' ', ',');
  // Brackets are cut only at the two ends of the joined text: "[x],y[1]" becomes "x],y[1".
  const auto first = out.find_first_not_of("[]");
  if (first == std::string::npos) return "";
  const auto last = out.find_last_not_of("[]");
  return out.substr(first, last - first + 1);
}

std::string IntSliceToString(const std::vector<std::int64_t>& list) {
  std::string out;
  for (const auto value : list) {
    if (!out.empty()) out += ',';
    out += std::to_string(value);
  }
  return out;
}

std::string TagRefsToString(const std::vector<api::datatypes::Tag_Reference>& refs) {
  std::vector<std::string> names;
  for (const auto& ref : refs) {
    if (ref.Tag && ref.Tag->Name) names.push_back(*ref.Tag->Name);
  }
  return StringSliceToString(names);
}

int StringInSlice(std::string_view text, const std::vector<std::string>& list) {
  const auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// On failure the number is the position in a of the first element b lacks; an empty a passes.
std::pair<bool, int> SliceInSlice(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (StringInSlice(a[i], b) < 0) return {false, static_cast<int>(i)};
  }
  return {true, -1};
}

std::vector<std::string> MergeSlice(std::vector<std::string> a, const std::vector<std::string>& b) {
  for (const auto& element : b) {
    // The search covers elements just added, so a duplicate within b is added once, while
    // duplicates already in a stay.
    if (StringInSlice(element, a) < 0) a.push_back(element);
  }
  return a;
}

}  // namespace plugin::utils
