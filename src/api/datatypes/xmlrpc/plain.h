// XML-RPC values read straight from their text into the records, without a
// document, when they are written in a plain form: elements without
// attributes, blanks and line ends only between tags, texts without
// references, carriage returns or leading blanks, no comments, CDATA or
// processing instructions, and values the records take without a failure. Such a text is well-formed
// and parses into the nodes the document decoding reads, so the records are
// those it makes. A reader gives up on anything else (and says whether the
// text ended first); the caller leaves that value to the document decoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/datatypes/record.h"
#include "api/datatypes/time.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "sdk/bytes/bytes.h"
#include "sdk/memory/memory.h"

namespace api::datatypes::xmlrpc::plain {

// The text being read, and the memory the records read so far take as the budget
// counts it.
struct Reader {
  const char* at;
  const char* end;
  std::size_t charged = 0;
  bool ended = false;  // a read gave up because the text ended
};

// Notes that the text ended when what is left of it is the start of `markup`.
void NoteEnd(Reader& r, std::string_view markup);

// Whether two short texts (names) are the same, compared in line.
inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sdk::bytes::Same(a.data(), b.data(), a.size());
}

// Reads `markup` after the blanks before it, when it is a tag: the parser
// keeps no text of blanks alone between tags.
bool ExpectAfterBlanks(Reader& r, std::string_view markup);
// Reads `markup`; the text written with no blank between tags is read in line.
[[gnu::always_inline]] inline bool Expect(Reader& r, std::string_view markup) {
  if (static_cast<std::size_t>(r.end - r.at) >= markup.size()) {
    if (sdk::bytes::Same(r.at, markup.data(), markup.size())) {
      r.at += markup.size();
      return true;
    }
    if (static_cast<unsigned char>(*r.at) > ' ') return false;  // no blank before it
  }
  return ExpectAfterBlanks(r, markup);
}

// Reads a text up to the next '<' (possibly empty); LongText, one that does not start with it.
bool LongText(Reader& r, std::string_view& text);
inline bool Text(Reader& r, std::string_view& text) {
  // Most texts between markup are empty.
  if (r.at != r.end && *r.at == '<') {
    text = std::string_view(r.at, 0);
    return true;
  }
  return LongText(r, text);
}

// Whether the text at the reader is `name` up to the next '<' (a name without references,
// carriage returns, NULs or leading blanks, which is then the text read as it stands).
inline bool TextIs(const Reader& r, std::string_view name) {
  return static_cast<std::size_t>(r.end - r.at) > name.size() && r.at[name.size()] == '<' &&
         sdk::bytes::Same(r.at, name.data(), name.size());
}

// The start of a value: `type` is the name of its type element, "" for an
// empty value, "string" for an untyped text (then read with the value's end).
struct Head {
  std::string_view type;
  std::string_view text;
  bool open = false;    // the type element's content and end are still to read
  bool closed = false;  // the value's end has been read
};
bool Open(Reader& r, Head& head);
// Reads what is left of the value's end.
bool Close(Reader& r, Head& head);
// A whole value, whatever it holds (a reader of the plainest form keeps to a few levels).
bool Skip(Reader& r);

// The content of a value whose start has been read, and its end, into `out`.
bool Content(Reader& r, Head& head, std::string& out);
template <class T>
requires(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, bool> ||
         std::is_same_v<T, double> || std::is_same_v<T, Time> ||
         std::is_same_v<T, std::vector<std::uint8_t>>) bool Content(Reader& r, Head& head, T& out);
template <Optional O>
bool Content(Reader& r, Head& head, O& out);
template <class T>
requires(!std::is_same_v<T, std::uint8_t>) bool Content(Reader& r, Head& head, std::vector<T>& out);
template <Record R>
bool Content(Reader& r, Head& head, R& out);

template <class T>
bool Value(Reader& r, T& out) {
  Head head;
  return Open(r, head) && Content(r, head, out);
}

// The text content of a scalar: the type element's text, or the untyped one.
inline bool Scalar(Reader& r, Head& head) { return !head.open || Text(r, head.text); }

inline bool Content(Reader& r, Head& head, std::string& out) {
  if (head.type.empty()) {
    out.clear();
  } else if (Same(head.type, "string")) {
    if (!Scalar(r, head)) return false;
    sdk::memory::Assign(out, head.text);
  } else {
    return false;
  }
  return Close(r, head);
}

template <class T>
requires(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, bool> ||
         std::is_same_v<T, double> || std::is_same_v<T, Time> ||
         std::is_same_v<T, std::vector<std::uint8_t>>) bool Content(Reader& r, Head& head, T& out) {
  return Scalar(r, head) && DecodeText(head.type, head.text, out) && Close(r, head);
}

template <Optional O>
bool Content(Reader& r, Head& head, O& out) {
  if (head.type.empty() || Same(head.type, "nil")) {
    out.reset();
    return Close(r, head);
  }
  if constexpr (!std::is_same_v<O, std::optional<typename O::value_type>>) {
    if (!out) r.charged += sizeof(typename O::value_type);  // a boxed record is made out of line
  }
  if (!out) out.emplace();
  return Content(r, head, *out);
}

template <class T>
requires(!std::is_same_v<T, std::uint8_t>) bool Content(Reader& r, Head& head, std::vector<T>& out) {
  if (!Same(head.type, "array")) return false;
  // The elements already held are read into again, keeping their memory.
  std::size_t count = 0;
  // <array/> and <array><data/></array> hold none.
  if (head.open && !Expect(r, "<data/>")) {
    if (!Expect(r, "<data>")) return false;
    while (!Expect(r, "</data>")) {
      if (r.ended) return false;
      Head item;
      if (!Open(r, item)) return false;
      if (count == out.size()) out.emplace_back();
      T& target = out[count++];
      if (Same(item.type, "nil")) {
        target = T{};
        if (!Close(r, item)) return false;
      } else if (!Content(r, item, target)) {
        return false;
      }
    }
  }
  out.resize(count);
  r.charged += count * sizeof(T);
  return Close(r, head);
}

namespace detail {

// The type element a value of type T is usually written with.
template <class T>
constexpr std::string_view usualType() {
  if constexpr (Optional<T>) {
    return usualType<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
    return "int";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, double>) {
    return "double";
  } else if constexpr (std::is_same_v<T, Time>) {
    return "dateTime.iso8601";
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return "base64";
  } else if constexpr (IsVector<T>::value) {
    return "array";
  } else {
    return "struct";
  }
}

// The I-th member of R as it is usually written up to its value's content:
// <member><name>NAME</name><value><TYPE>
template <Record R, std::size_t I>
struct UsualOpening {
  static constexpr auto field = kField<R, I>;
  static constexpr std::string_view type =
      usualType<std::remove_cvref_t<decltype(std::declval<R&>().*(field.member))>>();
  static constexpr std::array<std::string_view, 5> parts = {"<member><name>", field.name, "</name><value><", type, ">"};
  static constexpr auto text = [] {
    std::array<char, parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + parts[4].size()> out{};
    std::size_t at = 0;
    for (std::string_view part : parts) {
      for (char c : part) out[at++] = c;
    }
    return out;
  }();
};

template <class R>
struct Member {
  std::string_view name;
  std::string_view opening;          // the member as usually written, up to its value's content
  std::string_view type;             // the type element of that opening
  bool (*read)(Reader&, Head&, R&);  // the member's value once its start has been read
};

template <Record R>
inline constexpr auto kMembers = FieldTable<R, Member<R>>([]<std::size_t I>() {
  using Opening = UsualOpening<R, I>;
  return Member<R>{kField<R, I>.name, std::string_view(Opening::text.data(), Opening::text.size()), Opening::type,
                   [](Reader& r, Head& head, R& record) { return Content(r, head, record.*(kField<R, I>.member)); }};
});

// The member of R whose usual opening the text starts with, or none (the count of members).
// Members usually come in the same order for every element of a list, so `next`, the one
// after the last found, is tried first, then those whose names start with the same byte.
template <Record R>
std::size_t usualMember(const Reader& r, std::size_t next) {
  constexpr auto& members = kMembers<R>;
  const auto opens = [&](std::size_t i) {
    const std::string_view opening = members[i].opening;
    return static_cast<std::size_t>(r.end - r.at) > opening.size() &&
           sdk::bytes::Same(r.at, opening.data(), opening.size());
  };
  if (opens(next)) return next;
  constexpr std::string_view start = "<member><name>";
  if (static_cast<std::size_t>(r.end - r.at) <= start.size() || !sdk::bytes::Same(r.at, start.data(), start.size())) {
    return members.size();
  }
  constexpr auto& byFirst = kByFirstByte<R>;
  const auto first = static_cast<unsigned char>(r.at[start.size()]);
  for (std::size_t k = byFirst.start[first]; k < byFirst.start[first + 1]; ++k) {
    if (opens(byFirst.order[k])) return byFirst.order[k];
  }
  return members.size();
}

// The members of a struct whose start has been read, and its end, into out;
// found gets the bit of each member of out's record that was read. A base
// type's members come first among a record's, so a base type that arrives as
// a nested struct named after it marks its members found in the same bits.
template <Record R>
bool readMembers(Reader& r, Head& head, R& out, std::uint64_t& found) {
  if (!Same(head.type, "struct")) return false;
  if (!head.open) return Close(r, head);
  constexpr auto& members = kMembers<R>;
  static_assert(
      [] {
        for (const auto& m : kMembers<R>) {
          if (m.name == BaseOf<R>::kName) return false;
        }
        return true;
      }(),
      "no member is named after the base type");
  std::size_t next = 0;  // the member after the last one found
  const auto took = [&](std::size_t i) {
    found |= std::uint64_t{1} << i;
    next = i + 1 < members.size() ? i + 1 : 0;
  };
  while (!Expect(r, "</struct>")) {
    if constexpr (!members.empty()) {
      // A member in its usual form has its name and the start of its value read in one go.
      if (const std::size_t i = usualMember<R>(r, next); i < members.size()) {
        r.at += members[i].opening.size();
        Head value{.type = members[i].type, .open = true};
        if (!members[i].read(r, value, out) || !Expect(r, "</member>")) return false;
        took(i);
        continue;
      }
    }
    if (r.ended || !Expect(r, "<member>") || !Expect(r, "<name>")) return false;
    // The name is matched in the text as it stands: names the record knows are plain.
    bool read = false;
    if constexpr (!std::is_same_v<BaseOf<R>, Entity>) {
      if (TextIs(r, BaseOf<R>::kName)) {
        r.at += BaseOf<R>::kName.size();
        Head base;
        if (!Expect(r, "</name>") || !Open(r, base) || !readMembers(r, base, static_cast<BaseOf<R>&>(out), found)) {
          return false;
        }
        read = true;
      }
    }
    if constexpr (!members.empty()) {
      if (!read) {
        const std::size_t i =
            xmlrpc::detail::FindMember(members, next, [&](std::string_view known) { return TextIs(r, known); });
        if (i < members.size()) {
          r.at += members[i].name.size();
          Head value;
          if (!Expect(r, "</name>") || !Open(r, value) || !members[i].read(r, value, out)) return false;
          took(i);
          read = true;
        }
      }
    }
    if (!read) {
      // A member the record does not keep, unless its name is not plain.
      std::string_view name;
      if (!Text(r, name) || !Expect(r, "</name>") || !Skip(r)) return false;
    }
    if (!Expect(r, "</member>")) return false;
  }
  head.open = false;  // its end is read
  return Close(r, head);
}

}  // namespace detail

// The record is what the struct holds, whatever it held before: a record read
// again (one per element of a long listing) keeps the memory of its texts and
// nested records, not their values.
template <Record R>
bool Content(Reader& r, Head& head, R& out) {
  std::uint64_t found = 0;
  if (!detail::readMembers(r, head, out, found)) return false;
  ClearMissing(out, found);
  return true;
}

// An element of a listing: a nil one is an empty record.
template <Record R>
bool Element(Reader& r, R& out) {
  Head head;
  if (!Open(r, head)) return false;
  if (Same(head.type, "nil")) {
    out = R{};
    return Close(r, head);
  }
  return Content(r, head, out);
}

}  // namespace api::datatypes::xmlrpc::plain
