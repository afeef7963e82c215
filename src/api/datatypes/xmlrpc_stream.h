// An XML-RPC listing decoded while its text arrives. Once the text is longer
// than a window and opens as a plain listing (an optional declaration, then
// <methodResponse><params><param><value><array><data>), each window of what
// has arrived is parsed as elements of <data>, in the state the whole parse
// would be in at its start, so its failures are the whole parse's, at the
// offsets of the whole text. The parse stops within the last element of the
// window (cut short, or failing); the elements before it are handed to the
// taker and their text dropped, so that only about a window is kept, and the
// last one is parsed again with what follows. When a window holds one element
// or none, its end is found by following the markup, and the window is cut
// after whole elements of <data>. The end of the listing is kept and parsed
// behind the head once all has come, as the whole parse would take it; so is
// everything from where the markup following is not sure of it (markup other
// than elements, comments and CDATA; markup longer than a window).
// Elements written in the plainest form are read straight from the text into
// records as soon as a little of it has arrived (xmlrpc::plain); the windows'
// parse takes what the reader leaves to it.
// A text that does not open as a plain listing, or is short, is collected
// whole for the usual decoding.
#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "api/datatypes/each.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/xmlrpc_decode.h"
#include "api/datatypes/xmlrpc_plain.h"

namespace api::datatypes::xmlrpc {

// Whether the XML declaration at the start of the text names Latin-1.
bool DeclaresLatin1(std::string_view text);

// The error of a text that is not well-formed, at the parse's offset.
sdk::errors::Error NotWellFormed(const pugi::xml_parse_result& parsed);

// How the text is encoded: in Latin-1 (the Content-Type says so), or as its
// declaration says (Latin-1 when it names it, UTF-8 otherwise).
enum class Encoding { Latin1, Declared };

class ListingStream {
 public:
  // For the body of a successful answer of the declared length (0: not declared).
  template <class R>
  ListingStream(const Each<R>& each, std::size_t declaredLength, Encoding encoding)
      : target_(&each),
        decode_(&decodeElements<R>),
        read_(&readElements<R>),
        declared_(declaredLength != 0),
        budget_(declaredLength),
        latin1_(encoding == Encoding::Latin1) {}
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // The next piece of the text. A failure ends the decoding; it stays the answer's.
  Status Feed(std::string_view piece);
  // Whether the text was not taken as a listing: it is then all in Text().
  bool Collected() const { return mode_ == Mode::Collecting; }
  std::string& Text() { return text_; }

  // Once the whole text has arrived: a failure met on the way, or the end of the text parsed behind the head
  // into `doc` (which holds the stream's text), with the offset of a failure
  // in the whole text.
  sdk::errors::Result<pugi::xml_parse_result> ParseRest(pugi::xml_document& doc);
  // Hands over the elements left in `value` (the answer's value in `doc`), or
  // the failure of an element decoded before.
  Status DecodeRest(const pugi::xml_node& value);

 private:
  enum class Mode { Collecting, Cutting, Ending };
  // The failure of an element, or none; the taker's failure is returned.
  using DecodeElements = Status (*)(const pugi::xml_node& data, const void* target,
                                    std::optional<sdk::errors::Error>& failure);

  // The elements of <data>, each decoded as the whole listing's would be.
  template <class R>
  static Status decodeElements(const pugi::xml_node& data, const void* target,
                               std::optional<sdk::errors::Error>& failure) {
    const auto& each = *static_cast<const Each<R>*>(target);
    const auto items = data.children("value");
    NB_TRY(Charge(static_cast<std::size_t>(std::distance(items.begin(), items.end())) * sizeof(R)));
    R element;
    for (pugi::xml_node item : items) {
      element = R{};
      if (TypeOf(item).type != "nil") {
        if (auto status = DecodeValue(item, element); !status) {
          failure = status.error();
          return {};
        }
      }
      NB_TRY(each.take(element));
    }
    return {};
  }

  // The elements at the start of the reader's text that are written in the plainest
  // form; the reader stops before the first that is not (or is cut short).
  using ReadElements = Status (*)(plain::Reader& reader, const void* target);

  template <class R>
  static Status readElements(plain::Reader& reader, const void* target) {
    const auto& each = *static_cast<const Each<R>*>(target);
    // One record is read into again and again, keeping the memory of its texts and nested records.
    R element;
    while (true) {
      plain::Reader item{reader.at, reader.end};
      if (!plain::Element(item, element)) {
        reader.ended = item.ended;
        return {};
      }
      NB_TRY(Charge(sizeof(R) + item.charged));
      NB_TRY(each.take(element));
      reader.at = item.at;
    }
  }

  Status feed();
  void dropFront(std::size_t length);
  void start();
  void scan();
  sdk::errors::Result<bool> decodeArrived();
  Status decodeWindow(std::size_t length);
  pugi::xml_encoding encoding() const { return latin1_ ? pugi::encoding_latin1 : pugi::encoding_utf8; }

  const void* target_;
  DecodeElements decode_;
  ReadElements read_;
  bool declared_;
  MemoryBudget budget_;
  Mode mode_ = Mode::Collecting;
  bool decided_ = false;   // whether the text has been judged a listing or not
  bool latin1_;            // the Content-Type or the declaration names Latin-1
  std::string head_;       // the text up to and with <data>
  std::string text_;       // what has arrived and is not decoded yet
  std::size_t base_ = 0;   // the parsed offset of text_ in the whole text
  bool scanning_ = false;  // whether the end of the window is found by following the markup
  std::size_t scanned_ = 0;
  std::size_t depth_ = 0;  // of the elements open at scanned_ within <data>
  std::size_t cut_ = 0;    // the end of the last whole element of <data> in text_
  std::string window_;
  bool plainGaveUp_ = false;                          // the plain reader gave up on the element first in text_
  std::size_t plainTried_ = 0;                        // the length of text_ the plain reader last found cut short
  std::optional<sdk::errors::Error> failure_;         // ends the decoding
  std::optional<sdk::errors::Error> elementFailure_;  // the answer's unless the text is not well-formed
};

}  // namespace api::datatypes::xmlrpc
