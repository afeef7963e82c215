// Turning command-line identifiers into API identifiers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/session/session.h"
#include "sdk/errors/errors.h"

namespace plugin::utils {

// The whole text as a decimal integer (optional sign) within 64 bits. No API
// call is made; the error names the rejected text and says what is wrong.
sdk::errors::Result<std::int64_t> ResolveVirtualGuestId(std::string_view text);

// The global identifier of the image template with the given id.
sdk::errors::Result<std::string> ResolveImageId(api::session::Session& session, std::int64_t id);

}  // namespace plugin::utils
