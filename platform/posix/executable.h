#pragma once

#include <optional>

#include "platform/backend.h"

namespace platform::posix {

// The running executable's folder and its name without the last extension, as the kernel
// knows it (links resolved); nothing when that cannot be read.
std::optional<AppInfo> RunningExecutable();

}  // namespace platform::posix
