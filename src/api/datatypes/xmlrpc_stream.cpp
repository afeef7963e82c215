#include "api/datatypes/xmlrpc_stream.h"

#include <algorithm>
#include <array>

#include "sdk/text/text.h"

namespace api::datatypes::xmlrpc {
namespace {

// The texts longer than this are decoded a window of about this size at a time.
constexpr std::size_t kListingWindow = std::size_t{1} << 20;
// Plainly written elements are read once this much has arrived, so that the text kept
// stays small and little of it is left to the parse of the end.
constexpr std::size_t kPlainWindow = std::size_t{64} << 10;

constexpr std::string_view kOpen = "<data>";
constexpr std::string_view kClose = "</data></array></value></param></params></methodResponse>";
constexpr std::array<std::string_view, 6> kHead = {"<methodResponse>", "<params>", "<param>",
                                                   "<value>",          "<array>",  "<data>"};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool wide(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool nameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || wide(c); }

// The length of the text as the parser counts offsets: Latin-1 is read as UTF-8, two bytes
// for each character past ASCII.
std::size_t parsedLength(std::string_view text, pugi::xml_encoding encoding) {
  if (encoding != pugi::encoding_latin1) return text.size();
  return text.size() + static_cast<std::size_t>(std::count_if(text.begin(), text.end(), wide));
}

// The end of the head of a plain listing, or 0.
std::size_t headEnd(std::string_view text) {
  std::size_t at = 0;
  if (text.starts_with("<?xml")) {
    at = text.find("?>");
    if (at == std::string_view::npos) return 0;
    at += 2;
  }
  for (std::string_view tag : kHead) {
    while (at < text.size() && blank(text[at])) ++at;
    if (!text.substr(at).starts_with(tag)) return 0;
    at += tag.size();
  }
  return at;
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

Status ListingStream::Feed(std::string_view piece) {
  if (failure_) return sdk::errors::Fail(*failure_);
  if (!declared_) budget_.Grow(piece.size());
  // Room for the start of the text at once: growing to it a piece at a time would touch
  // twice the memory. Room not written to takes none.
  if (!decided_ && text_.empty()) text_.reserve(2 * kListingWindow);
  text_.append(piece);
  auto status = feed();
  if (!status) failure_ = status.error();
  return status;
}

Status ListingStream::feed() {
  if (!decided_) {
    if (text_.size() <= kListingWindow) return {};
    decided_ = true;
    start();
  }
  if (mode_ != Mode::Cutting) return {};
  if (!scanning_) {
    if (text_.size() < kPlainWindow) return {};
    // An element the reader gave up on is left to the parser; one cut short is read again
    // once its text has doubled, so that a long one is not read over and over.
    if (!latin1_ && !elementFailure_ && !plainGaveUp_ && text_.size() >= 2 * plainTried_) {
      plain::Reader reader{text_.data(), text_.data() + text_.size()};
      NB_TRY(read_(reader, target_));
      const auto length = static_cast<std::size_t>(reader.at - text_.data());
      base_ += length;
      text_.erase(0, length);
      plainGaveUp_ = !reader.ended;
      plainTried_ = reader.ended ? text_.size() : 0;
      // Waits for the rest of an element cut short.
      if (reader.ended && length != 0) return {};
    }
    // Waits for a window for the parser.
    if (text_.size() < kListingWindow) return {};
    NB_TRY_ASSIGN(const bool handed, decodeArrived());
    if (handed) return {};
    // One element, or none, in a window: its end is found by following the markup.
    scanning_ = true;
    scanned_ = 0;
    depth_ = 0;
    cut_ = 0;
  }
  scan();
  if (mode_ != Mode::Cutting || cut_ < kListingWindow) return {};
  NB_TRY(decodeWindow(cut_));
  scanning_ = false;
  return {};
}

// Cuts windows when the text opens as a plain listing whose head parses as the
// whole parse takes it.
void ListingStream::start() {
  const std::size_t end = headEnd(text_);
  if (end == 0 || std::any_of(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), wide)) return;
  latin1_ = latin1_ || DeclaresLatin1(text_);
  std::string check = text_.substr(0, end);
  check.append(kClose);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(check.data(), check.size(), pugi::parse_default, encoding())) return;
  head_ = text_.substr(0, end);
  text_.erase(0, end);
  base_ = end;
  mode_ = Mode::Cutting;
}

// Follows the markup from where it stopped, noting the end of each whole
// element of <data>. At what it is not sure of, and at the end of <data>, it
// stops cutting: the rest is parsed at the end.
void ListingStream::scan() {
  const char* const text = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = scanned_;
  while (true) {
    while (at < size && text[at] != '<') ++at;
    scanned_ = at;
    // Markup not whole yet: wait for more, but do not cut within markup this long.
    const auto more = [&] {
      if (size - at > kListingWindow) mode_ = Mode::Ending;
    };
    if (size - at < 2) return more();
    const char c = text[at + 1];
    if (c == '/') {
      std::size_t gt = at + 2;
      while (gt < size && text[gt] != '>') ++gt;
      if (gt == size) return more();
      if (depth_ == 0) {
        mode_ = Mode::Ending;
        return;
      }
      at = gt + 1;
      if (--depth_ == 0) cut_ = at;
    } else if (nameStart(c)) {
      std::size_t gt = at + 2;
      for (char quote = 0; gt < size; ++gt) {
        if (quote != 0) {
          if (text[gt] == quote) quote = 0;
        } else if (text[gt] == '"' || text[gt] == '\'') {
          quote = text[gt];
        } else if (text[gt] == '>') {
          break;
        }
      }
      if (gt == size) return more();
      const bool empty = text[gt - 1] == '/';
      at = gt + 1;
      if (!empty) {
        ++depth_;
      } else if (depth_ == 0) {
        cut_ = at;
      }
    } else if (c == '!') {
      const std::string_view rest(text + at, size - at);
      std::size_t end = std::string_view::npos;
      if (rest.starts_with("<!--")) {
        end = rest.find("-->", 4);
        if (end != std::string_view::npos) end += 3;
      } else if (rest.starts_with("<![CDATA[")) {
        end = rest.find("]]>", 9);
        if (end != std::string_view::npos) end += 3;
      } else if (!std::string_view("<!--").starts_with(rest) && !std::string_view("<![CDATA[").starts_with(rest)) {
        mode_ = Mode::Ending;
        return;
      }
      if (end == std::string_view::npos) return more();
      at += end;
    } else {
      mode_ = Mode::Ending;
      return;
    }
  }
}

// Drops the decoded start of the text: the element now first is yet to be read plainly.
void ListingStream::dropFront(std::size_t length) {
  text_.erase(0, length);
  if (length == 0) return;
  plainGaveUp_ = false;
  plainTried_ = 0;
}

Status ListingStream::decodeWindow(std::size_t length) {
  const std::string_view window(text_.data(), length);
  window_.assign(kOpen);
  window_.append(window);
  window_.append("</data>");
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(window_.data(), window_.size(), pugi::parse_default, encoding());
  if (parsed.status == pugi::status_out_of_memory) return sdk::errors::Fail(budget_.Spent());
  const std::size_t windowLength = parsedLength(window, encoding());
  if (!parsed) {
    // Past the window the parse disagrees with the cutting: the whole parse would read on.
    const auto offset = static_cast<std::size_t>(parsed.offset);
    if (offset >= kOpen.size() + windowLength) {
      mode_ = Mode::Ending;
      return {};
    }
    parsed.offset = static_cast<std::ptrdiff_t>(base_ + offset - kOpen.size());
    return sdk::errors::Fail(NotWellFormed(parsed));
  }
  if (!elementFailure_) NB_TRY(decode_(doc.child("data"), target_, elementFailure_));
  base_ += windowLength;
  dropFront(length);
  scanned_ -= length;
  cut_ = 0;
  return {};
}

// Parses all that has arrived as the elements of <data>. The parse stops at the end of the
// text (or at a failure) within the last element it meets; the elements before it were parsed
// as the whole parse parses them, so they are handed over and their text dropped, and the last
// one is kept to be parsed again with what follows.
sdk::errors::Result<bool> ListingStream::decodeArrived() {
  window_.assign(kOpen);
  window_.append(text_);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(window_.data(), window_.size(), pugi::parse_default, encoding());
  if (parsed.status == pugi::status_out_of_memory) return sdk::errors::Fail(budget_.Spent());
  pugi::xml_node data = doc.child("data");
  pugi::xml_node last = data.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  if (!last || !last.previous_sibling()) return false;
  // The element's name follows its '<'; the offset is the parse's, in the window.
  const std::ptrdiff_t at = last.offset_debug();
  if (at <= static_cast<std::ptrdiff_t>(kOpen.size())) return false;
  const std::size_t parsedCut = static_cast<std::size_t>(at) - 1 - kOpen.size();
  std::size_t length = parsedCut;
  if (latin1_) {
    // Latin-1 is parsed as UTF-8: two bytes for each character past ASCII.
    length = 0;
    for (std::size_t counted = 0; counted < parsedCut; ++length) counted += wide(text_[length]) ? 2 : 1;
  }
  data.remove_child(last);
  if (!elementFailure_) NB_TRY(decode_(data, target_, elementFailure_));
  base_ += parsedCut;
  dropFront(length);
  return true;
}

sdk::errors::Result<pugi::xml_parse_result> ListingStream::ParseRest(pugi::xml_document& doc) {
  if (failure_) return sdk::errors::Fail(*failure_);
  text_.insert(0, head_);
  pugi::xml_parse_result parsed = doc.load_buffer_inplace(text_.data(), text_.size(), pugi::parse_default, encoding());
  if (parsed.status == pugi::status_out_of_memory) return sdk::errors::Fail(budget_.Spent());
  if (!parsed && static_cast<std::size_t>(parsed.offset) >= head_.size()) {
    parsed.offset += static_cast<std::ptrdiff_t>(base_ - head_.size());
  }
  return parsed;
}

Status ListingStream::DecodeRest(const pugi::xml_node& value) {
  if (elementFailure_) return sdk::errors::Fail(*elementFailure_);
  std::optional<sdk::errors::Error> failure;
  NB_TRY(decode_(TypeOf(value).node.child("data"), target_, failure));
  if (failure) return sdk::errors::Fail(*failure);
  return {};
}

}  // namespace api::datatypes::xmlrpc
