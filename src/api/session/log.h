#pragma once

#include <string_view>

namespace api::session {

// Writes one entry to the diagnostic log (standard error), prefixed with the
// local date and time as "2006/01/02 15:04:05 ".
void Log(std::string_view message);

}  // namespace api::session
