#include "api/datatypes/json/window.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "sdk/bytes/bytes.h"

namespace api::datatypes::json {
namespace detail {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t ListingStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i < text.size() && text[i] == '[' ? i + 1 : 0;
}

namespace {

// The bytes of p[0, 64) that matter to the cut, as bits; commas are looked
// for only in the blocks where the listing may be cut.
struct Block {
  std::uint64_t quotes = 0;       // end strings
  std::uint64_t backslashes = 0;  // escape within strings
  std::uint64_t opens = 0;        // "[" and "{"
  std::uint64_t closes = 0;       // "]" and "}"
};

[[gnu::always_inline]] inline Block blockAt(const char* p) {
  const auto [quotes, backslashes] = sdk::bytes::Positions<'"', '\\'>(p);
  const auto [opens, closes] = sdk::bytes::Positions<'{', '}'>(p, 0x20);
  return Block{.quotes = quotes, .backslashes = backslashes, .opens = opens, .closes = closes};
}

[[gnu::always_inline]] inline std::uint64_t commasAt(const char* p) { return sdk::bytes::Positions<','>(p)[0]; }

}  // namespace

std::size_t ListingCut(std::string_view text, CutWalk& walk, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t depth = walk.depth;
  bool inString = walk.inString;
  // A byte outside strings: true when the listing is cut there.
  const auto cutAt = [&](std::size_t i) __attribute__((always_inline)) {
    switch (p[i]) {
      case '"':
        inString = true;
        return false;
      case '[':
      case '{':
        ++depth;
        return false;
      case ']':
      case '}':
        if (depth == 0) return true;
        --depth;
        return false;
      case ',':
        return depth == 0 && i >= from;
      default:
        return false;
    }
  };
  std::size_t i = walk.at;
  bool escaped = walk.escaped;  // the byte at i is escaped by a backslash before it
  // A block of 64 bytes at a time: only the bytes that matter are looked at.
  for (; i + 64 <= n; i += 64) {
    const Block block = blockAt(p + i);
    if (block.backslashes == 0 && !escaped) {
      // Without escapes the strings are known at once from the quotation marks.
      const std::uint64_t strings = sdk::bytes::PrefixXor(block.quotes) ^ (inString ? ~std::uint64_t{0} : 0);
      inString = (strings >> 63) != 0;
      const std::uint64_t opens = block.opens & ~strings, closes = block.closes & ~strings;
      // Before `from`, a block that does not close the listing only changes the depth.
      if (i + 64 <= from) {
        if (const std::ptrdiff_t after = sdk::bytes::DepthAfter(opens, closes, depth); after >= 0) {
          depth = static_cast<std::size_t>(after);
          continue;
        }
      }
      for (std::uint64_t bits = opens | closes | (commasAt(p + i) & ~strings); bits != 0; bits &= bits - 1) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
        if (cutAt(at)) return at;
      }
      continue;
    }
    std::uint64_t bits = block.quotes | block.backslashes | block.opens | block.closes | commasAt(p + i);
    if (escaped) bits &= ~std::uint64_t{1};
    escaped = false;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
      if (!inString) {
        if (cutAt(at)) return at;
      } else if (p[at] == '"') {
        inString = false;
      } else if (p[at] == '\\') {
        if (at + 1 == i + 64) {
          escaped = true;
        } else {
          bits &= ~(std::uint64_t{1} << (at + 1 - i));
        }
      }
    }
  }
  for (; i < n; ++i) {
    if (escaped) {
      escaped = false;
    } else if (!inString) {
      if (cutAt(i)) return i;
    } else if (p[i] == '"') {
      inString = false;
    } else if (p[i] == '\\') {
      escaped = true;
    }
  }
  walk = CutWalk{.at = n, .depth = depth, .inString = inString, .escaped = escaped};
  return n;
}

Window::Window(std::string& text, std::size_t pos, std::size_t cut) : in_(text), pos_(pos), cut_(cut) {
  if (cut == text.size()) {
    text.push_back(' ');
    added_ = true;
  }
  before_ = std::exchange(text[pos - 1], '[');
  atCut_ = std::exchange(text[cut], ']');
  text_ = std::string_view(text).substr(pos - 1, cut - pos + 2);
}

Window::~Window() {
  in_[pos_ - 1] = before_;
  in_[cut_] = atCut_;
  if (added_) in_.pop_back();
}

simdjson::error_code Window::Open(od::parser& parser, od::document& doc) {
  const std::string_view elements = text_.substr(1, text_.size() - 2);
  if (std::all_of(elements.begin(), elements.end(), IsBlank)) return simdjson::TAPE_ERROR;
  // The decoder may read its padding beyond the window: the text that follows, and the room beyond it.
  const std::size_t room = in_.capacity() - (pos_ - 1);
  return parser.iterate(simdjson::padded_string_view(text_.data(), text_.size(), room)).get(doc);
}

Status ListingEnd(std::string_view text, std::size_t close) {
  const auto rest = std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(close) + 1, text.end(), IsBlank);
  if (rest != text.end()) return TrailingContent(&*rest);
  return {};
}

}  // namespace detail

}  // namespace api::datatypes::json
