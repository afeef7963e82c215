/*
 * Picks the source of the user data and reads files through the SDK's reader under the size limit.
 */
#include "plugin/utils/user_data.h"

#include "sdk/configuration/files.h"

namespace plugin::utils {

bool HasUserData(const sdk::cli::Context& c) { return c.IsSet("userdata") || c.IsSet("userfile"); }

sdk::errors::Result<std::string> ReadUserData(const sdk::cli::Context& c) {
  // The file wins when both options are set.
  if (c.IsSet("userfile")) return ReadUserFile(c.String("userfile"));
  return c.String("userdata");
}

sdk::errors::Result<std::string> ReadUserFile(const std::string& path) {
  return sdk::configuration::ReadFile(path, kMaxUserFileBytes);
}

}  // namespace plugin::utils
