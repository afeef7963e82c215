// The JSON file store of the host file and of the plug-in's own file.
#pragma once

#include <string>
#include <string_view>

#include "sdk/errors/errors.h"

namespace sdk::configuration {

struct DiskPersistor {
  std::string filePath;

  // The file's text; a missing file gives an error for which IsNotExist holds.
  errors::Result<std::string> Load() const;

  // Writes the encoded document; when the file does not exist yet its folder
  // is created first (0700). The write is atomic (see WriteFileAtomic).
  errors::Status Save(std::string_view json) const;
};

}  // namespace sdk::configuration
