#include "api/datatypes/xmlrpc/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "sdk/text/text.h"

namespace api::datatypes::xmlrpc {
namespace {

// An element cut short is looked at again once this much more has arrived at the least.
constexpr std::size_t kReadAgainAfter = std::size_t{64} << 10;

constexpr std::string_view kClose = "</data></array></value></param></params></methodResponse>";
constexpr std::array<std::string_view, 6> kHead = {"<methodResponse>", "<params>", "<param>",
                                                   "<value>",          "<array>",  "<data>"};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool notAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Whether `text` is `markup` or its start: more text may still make it `markup`.
bool startOf(std::string_view text, std::string_view markup) {
  return text.size() < markup.size() && markup.starts_with(text);
}

// The end of the head of a listing; 0 when the text does not open as one, none
// when too little has come to tell.
std::optional<std::size_t> headEnd(std::string_view text) {
  std::size_t at = 0;
  if (startOf(text, "<?xml")) return std::nullopt;
  if (text.starts_with("<?xml")) {
    at = text.find("?>");
    if (at == std::string_view::npos) return std::nullopt;
    at += 2;
  }
  for (std::string_view tag : kHead) {
    while (at < text.size() && blank(text[at])) ++at;
    const std::string_view rest = text.substr(at);
    if (startOf(rest, tag)) return std::nullopt;
    if (!rest.starts_with(tag)) return 0;
    at += tag.size();
  }
  return at;
}

// Markup whose text the parser takes as it stands, and what ends it.
struct Literal {
  std::string_view open, close;
};
constexpr std::array<Literal, 3> kLiterals = {{{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}}};

// What the walk for an item's end found.
enum class Walk { More, Whole, Odd };

// Walks the item that starts text (an element, a comment, a CDATA section, a
// processing instruction or a text up to the next markup) for its end, from
// `at`, `depth` elements deep; both are left where the text ran out, to go on
// there. A well-formed item ends where its tags say; anything else is found
// out when the item is parsed alone.
Walk walkItem(std::string_view text, std::size_t& at, int& depth, std::size_t& end) {
  if (text.front() != '<') {
    const std::size_t markup = text.find('<', at);
    if (markup == std::string_view::npos) {
      at = text.size();
      return Walk::More;
    }
    end = markup;
    return Walk::Whole;
  }
  while (true) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) {
      at = text.size();
      return Walk::More;
    }
    at = open;
    const std::string_view rest = text.substr(open);
    if (rest.size() < 2) return Walk::More;
    std::size_t after = 0;  // past the markup, when it is whole
    bool opens = false, closes = false;
    if (rest[1] == '!' || rest[1] == '?') {
      const auto* literal =
          std::find_if(kLiterals.begin(), kLiterals.end(), [&](const Literal& l) { return rest.starts_with(l.open); });
      if (literal == kLiterals.end()) {
        const bool maybe =
            std::any_of(kLiterals.begin(), kLiterals.end(), [&](const Literal& l) { return startOf(rest, l.open); });
        return maybe ? Walk::More : Walk::Odd;  // a document type, or worse
      }
      const std::size_t close = rest.find(literal->close, literal->open.size());
      if (close == std::string_view::npos) return Walk::More;
      after = close + literal->close.size();
    } else {
      // A tag, up to its '>' outside quoted attribute values.
      char quote = 0;
      std::size_t i = 1;
      for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (i == rest.size()) return Walk::More;
      after = i + 1;
      closes = rest[1] == '/';
      opens = !closes && rest[i - 1] != '/';
    }
    at = open + after;
    if (opens) {
      ++depth;
    } else if (closes && --depth < 0) {
      return Walk::Odd;
    }
    if (depth == 0) {
      end = at;
      return Walk::Whole;
    }
  }
}

}  // namespace

bool DeclaresLatin1(std::string_view text) {
  std::string_view declaration = text.substr(0, text.find("?>"));
  return declaration.starts_with("<?xml") && sdk::text::ContainsFold(declaration, "iso-8859-1");
}

sdk::errors::Error NotWellFormed(const pugi::xml_parse_result& parsed) {
  return sdk::errors::Error::New(fmt::format("error: the XML-RPC answer is not well-formed: {} at offset {}",
                                             parsed.description(), parsed.offset));
}

Status ListingDecoder::Feed(std::string_view piece) {
  if (!declared_) budget_.Grow(piece.size());
  text_.append(piece);
  if (mode_ == Mode::Deciding && text_.size() >= readAgainAt_) {
    // Blanks may go on at length before a tag: the head is looked at again once the text has doubled.
    readAgainAt_ = 2 * text_.size();
    decide();
    if (mode_ == Mode::Reading) readAgainAt_ = 0;
  }
  if (mode_ != Mode::Reading) return {};
  return read();
}

// Reads elements when the text opens as a listing whose head parses as the
// whole parse takes it; else the text stays collected whole.
void ListingDecoder::decide() {
  const std::optional<std::size_t> end = headEnd(text_);
  if (!end) return;
  mode_ = Mode::Whole;
  latin1_ = latin1_ || DeclaresLatin1(text_);
  if (latin1_ || *end == 0 || std::any_of(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(*end), notAscii)) {
    return;
  }
  std::string check = text_.substr(0, *end);
  check.append(kClose);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(check.data(), check.size(), pugi::parse_default, pugi::encoding_utf8)) return;
  head_ = text_.substr(0, *end);
  text_.erase(0, *end);
  base_ = *end;
  mode_ = Mode::Reading;
}

// Reads the elements at the start of the text. One cut short is looked at
// again when much more has arrived.
Status ListingDecoder::read() {
  if (text_.size() < readAgainAt_) return {};
  readAgainAt_ = 0;
  plain::Reader reader{text_.data(), text_.data() + text_.size()};
  examined_ += text_.size();  // at most: plainly, or walked for an item's end
  return read_(*this, reader);
}

ListingDecoder::Next ListingDecoder::next(plain::Reader& reader) {
  // Blanks before an item are no text to the parser; the walk for its end starts after them.
  while (reader.at != reader.end && blank(*reader.at)) ++reader.at;
  const std::string_view text(reader.at, static_cast<std::size_t>(reader.end - reader.at));
  if (text.empty() || startOf(text, "</")) return Next::More;
  if (text.starts_with("</")) return Next::Rest;  // the end of <data>, or what the whole parse complains of
  switch (walkItem(text, walked_, depth_, itemEnd_)) {
    case Walk::More:
      return Next::More;
    case Walk::Whole:
      return Next::Whole;
    case Walk::Odd:
      break;
  }
  return Next::Rest;
}

// Parses the item found whole at the start of the reader's text alone, as
// the content of <data>, so that it makes the nodes the whole parse makes of
// it; the whole parse is left to say what is wrong with one that does not
// parse, holds a reference to NUL or would overspend the budget.
bool ListingDecoder::parseAlone(const plain::Reader& reader) {
  const std::string_view item(reader.at, itemEnd_);
  examined_ += item.size();
  if (FindNulReference(item)) return false;
  alone_.assign("<data>");
  alone_.append(item);
  alone_.append("</data>");
  if (!ChargeDocument(alone_, pugi::encoding_utf8, budget_)) return false;
  return static_cast<bool>(
      doc_.load_buffer_inplace(alone_.data(), alone_.size(), pugi::parse_default, pugi::encoding_utf8));
}

// The item at the reader ends at `end`: the reader goes on there. A long item's text is let
// go, when that costs no more than the item's text (the rest moves up to where it began):
// true when it was, so that the element read last can be handed over without it.
bool ListingDecoder::done(plain::Reader& reader, const char* end) {
  const bool long_ = static_cast<std::size_t>(end - reader.at) > kLongElement;
  reader.at = end;
  walked_ = 0;
  depth_ = 0;
  notPlain_ = false;
  if (!long_ || reader.at - text_.data() < reader.end - reader.at) return false;
  letGo(reader);
  return true;
}

void ListingDecoder::wait(plain::Reader& reader) {
  letGo(reader);
  readAgainAt_ = std::max(2 * text_.size(), text_.size() + kReadAgainAfter);
}

// The rest, from the reader on, is parsed behind the head once it has all come, as the whole
// parse would take it.
void ListingDecoder::keepRest(plain::Reader& reader) {
  letGo(reader);
  text_.insert(0, head_);
  mode_ = Mode::Rest;
}

void ListingDecoder::letGo(plain::Reader& reader) {
  const auto length = static_cast<std::size_t>(reader.at - text_.data());
  room_.DropFront(text_, length);
  base_ += length;
  reader.at = text_.data();
  reader.end = text_.data() + text_.size();
}

sdk::errors::Result<pugi::xml_parse_result> ListingDecoder::Finish(pugi::xml_document& doc) {
  if (mode_ == Mode::Reading) {
    readAgainAt_ = 0;
    NB_TRY(read());
    if (mode_ == Mode::Reading) text_.insert(0, head_);  // the text ended within <data>: the end is what is left
  }
  // The head is plain markup: a reference is in what follows it.
  if (const auto nul = FindNulReference(text_)) return sdk::errors::Fail(NulReference(*nul - head_.size() + base_));
  NB_TRY(ChargeDocument(text_, pugi::encoding_utf8, budget_));
  pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
  if (parsed.status == pugi::status_out_of_memory) return sdk::errors::Fail(budget_.Spent());
  if (!parsed && static_cast<std::size_t>(parsed.offset) >= head_.size()) {
    parsed.offset += static_cast<std::ptrdiff_t>(base_ - head_.size());
  }
  return parsed;
}

Status ListingDecoder::DecodeRest(const pugi::xml_node& value) {
  return decode_(TypeOf(value).node.child("data"), target_, budget_);
}

}  // namespace api::datatypes::xmlrpc
