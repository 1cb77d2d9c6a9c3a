#pragma once

#include <optional>

#include "platform/backend.h"

namespace platform::win32 {

// The running executable's folder and its name without the last extension, as the system
// knows it; nothing when that cannot be read.
std::optional<AppInfo> RunningExecutable();

}  // namespace platform::win32
