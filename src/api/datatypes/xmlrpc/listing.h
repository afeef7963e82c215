// An XML-RPC listing decoded while its text arrives, in bounded memory,
// whatever the writer's blanks, line ends, member order or extra members.
// Once the text opens as a listing (an optional declaration, then
// <methodResponse><params><param><value><array><data>, blanks between), each
// element of <data> is decoded as soon as it is whole and handed to the taker,
// and its text is dropped, so that only about an element is kept: an element
// written in the plainest form is read straight from the text
// (xmlrpc::plain), any other is found whole by its tags and parsed alone by
// pugixml into the nodes the whole parse makes of it, and decoded from them.
// Blanks, comments and other content between elements are stepped over as
// the whole parse steps over them.
// At the end of <data>, or at the first element that does not parse or decode
// alone, the rest of the text is collected and parsed whole behind the head
// once it has all come, as the whole parse would take it, so that a failure
// is the whole parse's, with its message and its offset in the whole text.
// Every byte is looked at a bounded number of times: an element cut short is
// looked at again only once the text kept has doubled.
// A text that does not open as a listing, or that is Latin-1, is collected
// whole for the usual decoding.
#pragma once

#include <algorithm>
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
  // declared), whose records and documents are charged to `budget`.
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
  bool Collected() const { return mode_ == Mode::Deciding || mode_ == Mode::Whole; }
  std::string& Text() { return text_; }

  // Once the whole text has arrived: the end of the text, parsed behind the
  // head into `doc` (which holds the decoder's text), with the offset of a
  // failure in the whole text.
  sdk::errors::Result<pugi::xml_parse_result> Finish(pugi::xml_document& doc);
  // Hands over the elements left in `value` (the answer's value in `doc`).
  Status DecodeRest(const pugi::xml_node& value);
  // The bytes looked at so far: read plainly, or walked for an element's end.
  std::size_t Examined() const { return examined_; }
  // The room held for text now.
  std::size_t Held() const { return text_.capacity(); }

 private:
  // Deciding: too little has come to tell whether the text opens as a listing.
  // Reading: its elements are being decoded. Rest: the rest is collected to be
  // parsed behind the head. Whole: no listing, collected whole.
  enum class Mode { Deciding, Reading, Rest, Whole };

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

  // Where the element at the start of the reader's text ends, when it is not in
  // a plain form.
  enum class Next {
    More,   // the text ends before it is whole: wait for more
    Whole,  // an element (or other content of <data>), whole, at [at, itemEnd_)
    Rest,   // the end of <data>, or what is left to the whole parse
  };

  // Reads the elements of the text: those in a plain form straight from it,
  // any other once it is whole, parsed alone; stops before one cut short, and at
  // the end of <data> or the first that does not parse or decode alone, whose
  // text is kept with the rest for the whole parse. Lets go of their text, then
  // hands over the element read last.
  using ReadElements = Status (*)(ListingDecoder& self, plain::Reader& reader);
  template <Record R>
  static Status readElements(ListingDecoder& self, plain::Reader& reader) {
    Handover<R> handover(*static_cast<const Each<R>*>(self.target_), self.budget_);
    while (true) {
      R& element = handover.Next();
      if (!self.notPlain_) {
        plain::Reader item{reader.at, reader.end};
        if (plain::Element(item, element)) {
          NB_TRY(self.budget_.Take(sizeof(R) + item.charged));
          NB_TRY(handover.Took(element));
          if (self.done(reader, item.at)) NB_TRY(handover.Release());
          continue;
        }
        if (item.ended) {
          self.wait(reader);
          break;
        }
        self.notPlain_ = true;  // not read plainly again
      }
      const Next next = self.next(reader);
      if (next == Next::More) {
        self.wait(reader);
        break;
      }
      if (next == Next::Rest || !self.parseAlone(reader)) {
        self.keepRest(reader);
        break;
      }
      // <data> holds the element alone; anything else in it the listing's decoding steps over.
      if (const pugi::xml_node value = self.doc_.child("data").child("value")) {
        element = R{};
        NB_TRY(self.budget_.Take(sizeof(R)));
        if (TypeOf(value).type != "nil" && !DecodeValue(value, element, self.budget_)) {
          self.keepRest(reader);
          break;
        }
        NB_TRY(handover.Took(element));
      }
      if (self.done(reader, reader.at + self.itemEnd_)) NB_TRY(handover.Release());
    }
    return handover.Release();
  }

  void decide();
  Status read();
  Next next(plain::Reader& reader);
  bool parseAlone(const plain::Reader& reader);
  bool done(plain::Reader& reader, const char* end);
  void wait(plain::Reader& reader);
  void keepRest(plain::Reader& reader);
  void letGo(plain::Reader& reader);

  // An element's text longer than this is let go before the element is handed over.
  static constexpr std::size_t kLongElement = std::size_t{4} << 20;

  const void* target_;
  DecodeElements decode_;
  ReadElements read_;
  MemoryBudget& budget_;
  bool declared_;
  bool latin1_;  // the Content-Type or the declaration names Latin-1
  Mode mode_ = Mode::Deciding;
  std::string head_;      // the text up to and with <data>
  std::string text_;      // what has arrived and is not decoded yet
  std::size_t base_ = 0;  // the offset of text_ in the whole text
  // The walk for the end of the item at the start of text_: where it goes on, and how deep it is.
  std::size_t walked_ = 0;
  int depth_ = 0;
  std::size_t itemEnd_ = 0;  // the end of the item found whole
  bool notPlain_ = false;    // the item at the start of text_ is not written in the plainest form
  std::string alone_;        // the text of the item parsed alone
  pugi::xml_document doc_;   // the item parsed alone
  // Once an element longer than kLongElement was kept whole, the memory it took goes back.
  sdk::memory::TextRoom room_{kLongElement};
  // The first element of text_ was cut short: it is looked at again once text_ holds
  // this many bytes (twice as many, and a good deal more), so that an element is
  // looked at again a few times however many pieces it comes in.
  std::size_t readAgainAt_ = 0;
  std::size_t examined_ = 0;
};

}  // namespace api::datatypes::xmlrpc
