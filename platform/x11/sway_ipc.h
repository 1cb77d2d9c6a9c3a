#pragma once

#include <optional>
#include <string_view>

#include "platform/region.h"

namespace platform::x11 {

// The usable rectangle (the output less its bars) of the focused workspace, asked of sway
// over $SWAYSOCK; nothing when sway cannot be asked or its answer makes no sense.
std::optional<Rect> SwayWorkArea();

// The rectangle of the focused workspace in sway's GET_WORKSPACES answer (a JSON array of
// workspace objects), or nothing for a malformed answer.
std::optional<Rect> FocusedWorkspaceRect(std::string_view json);

}  // namespace platform::x11
