// An XML-RPC listing decoded while its text arrives. Once the text opens as a
// plain listing (an optional declaration, then <methodResponse><params>
// <param><value><array><data>), each element written in the plainest form is
// read straight from the text into a record as soon as it is whole
// (xmlrpc::plain) and handed to the taker; its text is dropped, so that only
// about an element is kept. At the first element the reader gives up on (or
// the end of <data>), the rest of the text is collected and parsed whole
// behind the head once it has all come, as the whole parse would take it, so
// its failures are the whole parse's, at the offsets of the whole text.
// Every byte is looked at a bounded number of times: an element cut short is
// read again only once the text kept has doubled.
// A text that does not open as a plain listing, that is short, or that is
// Latin-1 is collected whole for the usual decoding.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "api/datatypes/each.h"
#include "api/datatypes/memory_budget.h"
#include "api/datatypes/xmlrpc/decode.h"
#include "api/datatypes/xmlrpc/plain.h"
#include "sdk/memory/memory.h"

namespace api::datatypes::xmlrpc {

// Whether the XML declaration at the start of the text names Latin-1.
bool DeclaresLatin1(std::string_view text);

// The error of a text that is not well-formed, at the parse's offset.
sdk::errors::Error NotWellFormed(const pugi::xml_parse_result& parsed);

// How the text is encoded: in Latin-1 (the Content-Type says so), or as its
// declaration says (Latin-1 when it names it, UTF-8 otherwise).
enum class Encoding { Latin1, Declared };

class ListingDecoder {
 public:
  // For the body of a successful answer of the declared length (0: not
  // declared), whose records and document are charged to `budget`.
  template <Record R>
  ListingDecoder(const Each<R>& each, MemoryBudget& budget, std::size_t declaredLength, Encoding encoding)
      : target_(&each),
        decode_(&decodeElements<R>),
        read_(&readElements<R>),
        budget_(budget),
        declared_(declaredLength != 0),
        latin1_(encoding == Encoding::Latin1) {
    // Room for the whole text when its length is declared: it never moves as
    // it grows, and room not written to takes no memory.
    text_.reserve(declaredLength);
    sdk::memory::AdviseHuge(text_.data(), text_.capacity());
  }
  ListingDecoder(const ListingDecoder&) = delete;
  ListingDecoder& operator=(const ListingDecoder&) = delete;

  // The next piece of the text.
  Status Feed(std::string_view piece);
  // Whether the text was not taken as a listing: it is then all in Text().
  bool Collected() const { return mode_ == Mode::Collecting; }
  std::string& Text() { return text_; }

  // Once the whole text has arrived: the end of the text, parsed behind the
  // head into `doc` (which holds the decoder's text), with the offset of a
  // failure in the whole text.
  sdk::errors::Result<pugi::xml_parse_result> Finish(pugi::xml_document& doc);
  // Hands over the elements left in `value` (the answer's value in `doc`).
  Status DecodeRest(const pugi::xml_node& value);
  // The bytes looked at so far: read plainly.
  std::size_t Examined() const { return examined_; }
  // The room held for text now.
  std::size_t Held() const { return text_.capacity(); }

 private:
  enum class Mode { Collecting, Reading, Ending };

  // The elements of <data>, each decoded as the whole listing's would be.
  using DecodeElements = Status (*)(const pugi::xml_node& data, const void* target, MemoryBudget& budget);
  template <Record R>
  static Status decodeElements(const pugi::xml_node& data, const void* target, MemoryBudget& budget) {
    const auto& each = *static_cast<const Each<R>*>(target);
    const auto items = data.children("value");
    NB_TRY(budget.Take(static_cast<std::size_t>(std::distance(items.begin(), items.end())) * sizeof(R)));
    R element;
    for (pugi::xml_node item : items) {
      element = R{};
      if (TypeOf(item).type != "nil") NB_TRY(DecodeValue(item, element, budget));
      NB_TRY(each.take(element));
    }
    return {};
  }

  // Reads the elements at the start of the text that are written in the
  // plainest form, stopping before the first that is not (or is cut short);
  // lets go of their text, then hands over the element read last.
  using ReadElements = Status (*)(ListingDecoder& self, plain::Reader& reader);
  template <Record R>
  static Status readElements(ListingDecoder& self, plain::Reader& reader) {
    Handover<R> handover(*static_cast<const Each<R>*>(self.target_), self.budget_);
    while (true) {
      plain::Reader item{reader.at, reader.end};
      R& element = handover.Next();
      if (!plain::Element(item, element)) {
        reader.ended = item.ended;
        break;
      }
      NB_TRY(self.budget_.Take(sizeof(R) + item.charged));
      NB_TRY(handover.Took(element));
      const bool long_ = static_cast<std::size_t>(item.at - reader.at) > kLongElement;
      reader.at = item.at;
      // A long element is handed over once its text is let go, when that
      // costs no more than the element's text: the rest moves up to where it began.
      if (long_ && reader.at - self.text_.data() >= reader.end - reader.at) {
        self.letGo(reader);
        NB_TRY(handover.Release());
      }
    }
    self.readTo(reader);
    return handover.Release();
  }

  void start();
  Status read();
  void readTo(plain::Reader& reader);
  void letGo(plain::Reader& reader);

  // An element's text longer than this is let go before the element is handed over.
  static constexpr std::size_t kLongElement = std::size_t{4} << 20;

  const void* target_;
  DecodeElements decode_;
  ReadElements read_;
  MemoryBudget& budget_;
  bool declared_;
  bool latin1_;  // the Content-Type or the declaration names Latin-1
  Mode mode_ = Mode::Collecting;
  bool decided_ = false;  // whether the text has been judged a listing or not
  std::string head_;      // the text up to and with <data>
  std::string text_;      // what has arrived and is not decoded yet
  std::size_t base_ = 0;  // the offset of text_ in the whole text
  // Once an element longer than kLongElement was kept whole, the memory it took goes back.
  sdk::memory::TextRoom room_{kLongElement};
  // The first element of text_ was cut short: it is read again once text_ holds
  // this many bytes (twice as many, and a good deal more), so that an element is
  // read again a few times however many pieces it comes in.
  std::size_t readAgainAt_ = 0;
  std::size_t examined_ = 0;
};

}  // namespace api::datatypes::xmlrpc
