// The translation file is read at every start, the host handshake included,
// so it has a reader of its own: one pass over the text, runs of plain
// characters copied whole, no document tree. It reads any valid JSON, but
// keeps only the "id" and "translation" strings of each entry of the array.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "plugin/i18n/i18n.h"
#include "sdk/format/utf8.h"

namespace plugin::i18n {
namespace {

// Arrays and objects nested this deep are not a translation file.
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Done() {
    skipSpace();
    return pos_ == text_.size();
  }

  bool Take(char c) {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool Peek(char c) {
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  // A string value, unescaped into out.
  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      // The run up to the next quotation mark or backslash, found with memchr.
      const char* begin = text_.data() + pos_;
      const char* end = text_.data() + text_.size();
      const auto* quote = static_cast<const char*>(std::memchr(begin, '"', static_cast<std::size_t>(end - begin)));
      if (quote == nullptr) return false;
      const auto* backslash =
          static_cast<const char*>(std::memchr(begin, '\\', static_cast<std::size_t>(quote - begin)));
      const char* stop = backslash != nullptr ? backslash : quote;
      // Control characters must be escaped in a JSON string.
      unsigned control = 0;
      for (const char* c = begin; c < stop; ++c) control |= static_cast<unsigned char>(*c) < 0x20 ? 1U : 0U;
      if (control != 0) return false;
      out.append(begin, stop);
      pos_ = static_cast<std::size_t>(stop - text_.data()) + 1;
      if (stop == quote) return true;
      if (!escape(out)) return false;
    }
    return false;
  }

  // Any value, read and dropped.
  bool Skip(int depth = 0) {
    if (depth > kMaxDepth) return false;
    std::string ignored;
    if (Peek('"')) return String(ignored);
    if (Take('[')) {
      if (Take(']')) return true;
      do {
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (Take('{')) {
      if (Take('}')) return true;
      do {
        if (!String(ignored) || !Take(':') || !Skip(depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    return scalar();
  }

 private:
  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  // true, false, null or a number.
  bool scalar() {
    for (std::string_view literal : {"true", "false", "null"}) {
      if (text_.substr(pos_, literal.size()) == literal) {
        pos_ += literal.size();
        return true;
      }
    }
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t first = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > first;
    };
    if (!digits()) return false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    return pos_ > start;
  }

  bool hex4(std::uint32_t& out) {
    if (text_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // The escape after a backslash.
  bool escape(std::string& out) {
    if (pos_ == text_.size()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return codePoint(out);
      default:
        return false;
    }
  }

  // \uXXXX, a surrogate pair taken together; appended as UTF-8.
  bool codePoint(std::string& out) {
    std::uint32_t cp = 0;
    if (!hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return false;
      pos_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    sdk::format::AppendRune(out, static_cast<char32_t>(cp));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// One {"id": ..., "translation": ..., ...} entry; other members are ignored.
bool readEntry(Reader& reader, std::unordered_map<std::string, std::string>& messages) {
  if (!reader.Take('{')) return false;
  std::string key;
  std::string id;
  std::string translation;
  bool hasId = false;
  bool hasTranslation = false;
  if (!reader.Take('}')) {
    do {
      if (!reader.String(key) || !reader.Take(':')) return false;
      if (key == "id") {
        if (!reader.String(id)) return false;
        hasId = true;
      } else if (key == "translation") {
        if (!reader.String(translation)) return false;
        hasTranslation = true;
      } else if (!reader.Skip()) {
        return false;
      }
    } while (reader.Take(','));
    if (!reader.Take('}')) return false;
  }
  if (!hasId || !hasTranslation) return false;
  // A text translated as itself, without placeholders, reads the same when it
  // is missing: leaving it out keeps the English start-up short.
  if (translation == id && id.find("{{") == std::string::npos) {
    messages.erase(id);
    return true;
  }
  messages.insert_or_assign(std::move(id), std::move(translation));
  return true;
}

}  // namespace

sdk::errors::Result<Translator> ParseTranslations(std::string_view json) {
  const auto invalid = [] { return sdk::errors::Fail("not a translation file"); };
  Reader reader(json);
  std::unordered_map<std::string, std::string> messages;
  if (!reader.Take('[')) return invalid();
  if (!reader.Take(']')) {
    do {
      if (!readEntry(reader, messages)) return invalid();
    } while (reader.Take(','));
    if (!reader.Take(']')) return invalid();
  }
  if (!reader.Done()) return invalid();
  return Translator(std::move(messages));
}

}  // namespace plugin::i18n
