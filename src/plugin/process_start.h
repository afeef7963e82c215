// What the process does before it answers the handshake or runs a command
// line, shared by the executable and the command-line fuzz target.
#pragma once

#include "plugin/metadata/metadata.h"

namespace plugin {

// In this order: the host's temporary folder, the translations, the colour
// decision, then the catalogue in the user's language, which it returns.
metadata::Catalogue PrepareProcess();

}  // namespace plugin
