// Small list helpers shared by the commands: rendering lists as
// comma-separated text and merging column lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/datatypes/records.h"

namespace plugin::utils {

// The elements joined by ",", blanks inside elements turned into "," too, and
// any "[" or "]" trimmed from both ends of the result.
std::string StringSliceToString(const std::vector<std::string>& list);

// The decimal numbers joined by ",".
std::string IntSliceToString(const std::vector<std::int64_t>& list);

// The tag names of the references, in order, rendered with StringSliceToString.
std::string TagRefsToString(const std::vector<api::datatypes::Tag_Reference>& refs);

// The index of the first element equal to text, or -1.
int StringInSlice(std::string_view text, const std::vector<std::string>& list);

// (true, -1) when every element of a occurs in b; otherwise false and the index
// in a of the first element that does not.
std::pair<bool, int> SliceInSlice(const std::vector<std::string>& a, const std::vector<std::string>& b);

// a followed by each element of b not yet in the result, in the order of b.
std::vector<std::string> MergeSlice(std::vector<std::string> a, const std::vector<std::string>& b);

}  // namespace plugin::utils
