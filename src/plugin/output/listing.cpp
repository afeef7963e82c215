#include "plugin/output/listing.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sdk/configuration/files.h"

namespace plugin::output {
namespace {

sdk::errors::Error fileFailure(std::string_view what, const std::string& folder, int code) {
  return sdk::errors::Error::New(
      fmt::format("Could not {} the listing's temporary file in {}: {}. Check that the "
                  "folder is writable and its disk has room.",
                  what, folder, std::strerror(code)));
}

}  // namespace

sdk::errors::Result<JsonListing> JsonListing::Create(const std::string& folder) {
  std::string path = folder + "/nb-listing-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return sdk::errors::Fail(fileFailure("create", folder, errno));
  unlink(path.c_str());  // the open file stays until the process ends
  return JsonListing(fd, folder);
}

JsonListing::JsonListing(JsonListing&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)),
      pending_(std::move(other.pending_)),
      written_(other.written_),
      ends_(std::move(other.ends_)) {}

JsonListing::~JsonListing() {
  if (fd_ >= 0) close(fd_);
}

sdk::errors::Status JsonListing::flush() {
  if (!sdk::configuration::WriteAll(fd_, pending_)) return sdk::errors::Fail(fileFailure("write", folder_, errno));
  written_ += pending_.size();
  pending_.clear();
  return {};
}

sdk::errors::Status JsonListing::read(std::uint64_t from, std::uint64_t to, std::string& into) {
  into.resize(to - from);
  for (std::size_t done = 0; done < into.size();) {
    const ssize_t n = pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return sdk::errors::Fail(fileFailure("read", folder_, n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The text is written a run of whole elements at a time, so escaping (which
// leaves the text of printable JSON as it is) never sees a character cut in two.
sdk::errors::Status JsonListing::Print(sdk::terminal::Output& out, std::span<const std::size_t> positions) {
  if (positions.empty()) {
    out << sdk::terminal::Printable("[]\n");
    return {};
  }
  NB_TRY(flush());
  const auto start = [&](std::size_t position) { return position == 0 ? 0 : ends_[position - 1]; };
  std::string text;
  std::string chunk;
  text.reserve(kChunk + kChunk / 8);
  text += '[';
  // Elements that follow each other in the file are read in one piece.
  for (std::size_t first = 0; first < positions.size();) {
    std::size_t last = first;
    while (last + 1 < positions.size() && positions[last + 1] == positions[last] + 1 &&
           ends_[positions[last + 1]] - start(positions[first]) <= kChunk) {
      ++last;
    }
    const std::uint64_t base = start(positions[first]);
    NB_TRY(read(base, ends_[positions[last]], chunk));
    for (std::size_t k = first; k <= last; ++k) {
      text += k == 0 ? "\n  " : ",\n  ";
      text.append(chunk, start(positions[k]) - base, ends_[positions[k]] - start(positions[k]));
    }
    if (text.size() >= kChunk) {
      out << sdk::terminal::Printable(text);
      // The rest would go nowhere; the failed write is reported as the process ends.
      if (out.Failed()) return {};
      text.clear();
    }
    first = last + 1;
  }
  text += "\n]\n";
  out << sdk::terminal::Printable(text);
  return {};
}

}  // namespace plugin::output
