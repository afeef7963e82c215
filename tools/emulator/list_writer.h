// List answers written straight into their text, record by record, in the call's format: the
// same bytes as the transport writes for the list built whole (ApplyMask or LocalProperties of
// each record), without that copy of the records, which a long listing pays for dearly.
#pragma once

#include <memory>

#include "account.h"
#include "mask.h"

namespace emulator {

class ListWriter {
 public:
  virtual ~ListWriter() = default;
  // Adds the masked view of a record, or its own properties when the mask names none.
  virtual void Add(const json& record) = 0;
  // The list, once every record is in.
  virtual WrittenList Finish() = 0;
};

// A writer for a list of `most` records at most; it keeps a reference to the mask.
std::unique_ptr<ListWriter> MakeListWriter(AnswerFormat format, const Mask& mask, std::size_t most);

}  // namespace emulator
