// A long listing printed as a JSON array in an order known only at its end
// (vs-list sorts the servers once all have come). Each element's text is
// written as its record arrives into a file that has no name and vanishes
// with the process, so that memory holds one element and the places of all;
// the array goes to the output only once the listing is complete, so a
// failure midway prints nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugin/output/json.h"
#include "sdk/errors/errors.h"
#include "sdk/memory/memory.h"
#include "sdk/terminal/ui.h"

namespace plugin::output {

class JsonListing {
 public:
  // The file is made in the given folder (the host's temporary folder).
  static sdk::errors::Result<JsonListing> Create(const std::string& folder);

  JsonListing(JsonListing&& other) noexcept;
  JsonListing& operator=(JsonListing&&) = delete;
  ~JsonListing();

  template <class R>
  sdk::errors::Status Add(const R& record) {
    AppendJson(pending_, record, 1);
    ends_.push_back(written_ + pending_.size());
    return pending_.size() >= kChunk ? flush() : sdk::errors::Status{};
  }

  // Writes the array with the elements in this order: their positions in the
  // order added (0 for the first), each once.
  sdk::errors::Status Print(sdk::terminal::Output& out, std::span<const std::size_t> positions);

 private:
  static constexpr std::size_t kChunk = 1 << 20;

  JsonListing(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
  sdk::errors::Status flush();
  sdk::errors::Status read(std::uint64_t from, std::uint64_t to, std::string& into);

  int fd_ = -1;
  std::string folder_;   // named in messages
  std::string pending_;  // elements not yet in the file
  std::uint64_t written_ = 0;
  // Where each element ends: in the file, then in pending_ after written_.
  sdk::memory::Vector<std::uint64_t> ends_;
};

}  // namespace plugin::output
