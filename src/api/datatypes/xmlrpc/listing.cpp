#include "api/datatypes/xmlrpc/listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sdk/text/text.h"

namespace api::datatypes::xmlrpc {
namespace {

// A text up to this long is collected whole: it is decoded as quickly either way.
constexpr std::size_t kCollectedWhole = std::size_t{64} << 10;
// An element cut short is read again once this much more has arrived at the least.
constexpr std::size_t kReadAgainAfter = std::size_t{64} << 10;

constexpr std::string_view kClose = "</data></array></value></param></params></methodResponse>";
constexpr std::array<std::string_view, 6> kHead = {"<methodResponse>", "<params>", "<param>",
                                                   "<value>",          "<array>",  "<data>"};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool notAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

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

Status ListingDecoder::Feed(std::string_view piece) {
  if (!declared_) budget_.Grow(piece.size());
  text_.append(piece);
  if (!decided_ && text_.size() > kCollectedWhole) start();
  if (mode_ != Mode::Reading) return {};
  return read();
}

// Reads elements when the text opens as a plain listing whose head parses as
// the whole parse takes it; else the text stays collected.
void ListingDecoder::start() {
  decided_ = true;
  latin1_ = latin1_ || DeclaresLatin1(text_);
  const std::size_t end = headEnd(text_);
  if (latin1_ || end == 0 || std::any_of(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), notAscii)) {
    return;
  }
  std::string check = text_.substr(0, end);
  check.append(kClose);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(check.data(), check.size(), pugi::parse_default, pugi::encoding_utf8)) return;
  head_ = text_.substr(0, end);
  text_.erase(0, end);
  base_ = end;
  mode_ = Mode::Reading;
}

// Reads the elements at the start of the text plainly. At the first the
// reader gives up on, the rest of the text is left to the parse at the end;
// one cut short is read again when much more has arrived.
Status ListingDecoder::read() {
  if (text_.size() < readAgainAt_) return {};
  plain::Reader reader{text_.data(), text_.data() + text_.size()};
  examined_ += text_.size();  // at most: the reader stops where it gives up
  return read_(*this, reader);
}

void ListingDecoder::letGo(plain::Reader& reader) {
  const auto length = static_cast<std::size_t>(reader.at - text_.data());
  room_.DropFront(text_, length);
  base_ += length;
  reader.at = text_.data();
  reader.end = text_.data() + text_.size();
}

void ListingDecoder::readTo(plain::Reader& reader) {
  letGo(reader);
  readAgainAt_ = reader.ended ? std::max(2 * text_.size(), text_.size() + kReadAgainAfter) : 0;
  if (!reader.ended) {
    // The rest is parsed behind the head, as the whole parse would take it.
    text_.insert(0, head_);
    mode_ = Mode::Ending;
  }
}

sdk::errors::Result<pugi::xml_parse_result> ListingDecoder::Finish(pugi::xml_document& doc) {
  if (mode_ == Mode::Reading) {
    readAgainAt_ = 0;
    NB_TRY(read());
    if (mode_ == Mode::Reading) text_.insert(0, head_);  // all was read: the end is what is left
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
