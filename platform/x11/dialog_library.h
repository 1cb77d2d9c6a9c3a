#pragma once

#include <memory>
#include <string>

#include "platform/x11/dialogs.h"

namespace platform::x11 {

// The dialogs' library (kDialogsLibrary), from beside the executable in `folder` or from
// `folder`/../lib/gorotta or ../lib/games/gorotta (an installation), started with `host`. Null when
// it cannot be loaded; `error` then says why.
std::unique_ptr<Dialogs> LoadDialogs(const std::string& folder, const DialogHost& host,
                                     std::string* error);

}  // namespace platform::x11
