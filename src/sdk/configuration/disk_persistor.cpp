/*
 * Loads and saves one whole file as text through the shared file helpers, making its folder only
 * when the file is missing.
 */
#include "sdk/configuration/disk_persistor.h"

#include "sdk/configuration/files.h"
#include "sdk/configuration/paths.h"

namespace sdk::configuration {

errors::Result<std::string> DiskPersistor::Load() const { return ReadFile(filePath); }

errors::Status DiskPersistor::Save(std::string_view json) const {
  if (!FileExists(filePath)) NB_TRY(MakeDirs(ParentDir(filePath), 0700));
  return WriteFileAtomic(filePath, json);
}

}  // namespace sdk::configuration
