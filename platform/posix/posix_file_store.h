#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_store.h"

// The settings file store on Linux: flock, a temporary file renamed into place, fsync, and the
// XDG configuration folder.
namespace platform::posix {

class PosixFileStore : public FileStore {
 public:
  std::unique_ptr<StoredFile> Open(const std::string& path) override;
  std::string Join(std::string_view folder, std::string_view name) const override;
  std::string UserConfigFolder() const override;
  bool IsInstallFolder(std::string_view folder) const override;
  StoreResult MakeUserConfigFolder() override;
};

}  // namespace platform::posix
